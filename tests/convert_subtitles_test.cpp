// Text subtitles burnt into the pictures (--subtitles), end to end: from a
// movie's own streams (SRT, ASS, MP4 text, WebVTT) and from files beside
// it, the stream chosen by default and on request, and where the text
// lands once the picture is fitted. The movies are made by the ffmpeg
// program at test time, on a dark grey picture (picture samples near 4 of
// 15) that the white text and its dark outline both stand out from.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "convert_e2e.h"
#include "convert_subtitles.h"

namespace {

using namespace convert_e2e;
using namespace subtitle_ink;

// A cue of "HHHH" from 1 s to 2 s: frames 9 to 17 (frame i at i/9 s).
const char kSrt[] = "1\n00:00:01,000 --> 00:00:02,000\nHHHH\n";
const char kVtt[] = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHHHH\n";
// The same in ASS with a style of its own: yellow, small (12 of 360), at
// the top centre (alignment 8).
const char kAss[] =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,DejaVu Sans,12,&H0000FFFF,&H0000FFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,8,"
    "10,10,10,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,HHHH\n";

const char kGrey[] = "color=c=0x404040:s=640x360:r=25:d=4";

// --- Text subtitles of each kind ----------------------------------------------

struct TextCase {
  const char* name;
  const char* file;       // the subtitles the test writes
  const char* text;
  const char* movie;      // the movie made with them
  const char* codec;      // their stream's codec, or "" for a file beside the movie
  const char* make = "";  // more for ffmpeg's making of the movie
  bool ass_style = false;  // yellow at the top rather than white at the bottom
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextTest : public SubtitlesTest, public testing::WithParamInterface<TextCase> {};

// The cue shows on frames 9 to 17 and on no other; its capitals stand at
// least 12 lines tall; plain text is white with a dark outline at the
// bottom centre, ASS keeps its style's colour and place.
TEST_P(TextTest, ShowsDuringItsCueLargeEnoughAndWhereItBelongs) {
  const TextCase& c = GetParam();
  Write(c.file, c.text);
  std::string make = std::string("-f lavfi -i ") + kGrey + " ";
  std::string options = "--silence ";
  if (*c.codec) {
    make += "-i " + In(c.file) + " -map 0 -map 1 -c:s " + c.codec + " -metadata:s:s:0 language=eng ";
    options += "--subtitles 1";
  } else {
    options += std::string("--subtitles ../") + c.file;
  }
  ASSERT_TRUE(Make(make + "-c:v libx264 -pix_fmt yuv420p " + c.make + " " + In(c.movie)));
  const Frames out = Run(c.movie, options);
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 36u);
  EXPECT_EQ(InkedFrames(out, 36), Span(9, 17));
  for (int f : {9, 13, 17}) {
    const Ink ink = Measure(out, f, kInk);
    ASSERT_TRUE(ink.any()) << "frame " << f;
    EXPECT_GE(ink.height(), kCapitalLines) << "frame " << f;
    EXPECT_LE(ink.height(), 40) << "frame " << f;
    EXPECT_NEAR(ink.middle_x(), 216, 20) << "frame " << f;
    if (c.ass_style) {
      // Yellow: red and green, no blue; at the top.
      EXPECT_LT(ink.bottom, 60) << "frame " << f;
      EXPECT_GT(ink.of_colour[kGreen], 10) << "frame " << f;
      EXPECT_LT(ink.of_colour[kBlue] * 10, ink.of_colour[kRed]) << "frame " << f;
    } else {
      // White: blue as much as red; at the bottom.
      EXPECT_GT(ink.top, 100) << "frame " << f;
      EXPECT_GT(ink.of_colour[kBlue] * 2, ink.of_colour[kRed]) << "frame " << f;
      EXPECT_GT(ink.of_colour[kGreen] * 2, ink.of_colour[kRed]) << "frame " << f;
    }
    // A dark outline around the ink, darker than the grey picture.
    EXPECT_GT(DarkSamples(out, f, 1, ink.top - 3, ink.bottom + 4), 20) << "frame " << f;
  }
  EXPECT_EQ(DarkSamples(out, 4, 1, 0, 160), 0) << "a dark outline outside the cue";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TextTest,
    testing::Values(TextCase{"SrtStream", "subs.srt", kSrt, "movie.mkv", "srt"},
                    TextCase{"AssStreamWithItsStyle", "subs.ass", kAss, "movie.mkv", "ass", "", true},
                    TextCase{"Mp4Text", "subs.srt", kSrt, "movie.mp4", "mov_text"},
                    TextCase{"WebVttStream", "subs.vtt", kVtt, "movie.mkv", "webvtt"},
                    // Beside a movie whose times start at 10 s: the file's
                    // times count from the movie's first frame.
                    TextCase{"SrtFile", "subs.srt", kSrt, "movie.ts", "", "-output_ts_offset 10"},
                    // The stream's times, like the pictures', from 10 s on.
                    TextCase{"SrtStreamFromTenSeconds", "subs.srt", kSrt, "movie.mkv", "srt", "-output_ts_offset 10"},
                    TextCase{"AssFileWithItsStyle", "subs.ass", kAss, "movie.mkv", "", "", true},
                    TextCase{"WebVttFile", "subs.vtt", kVtt, "movie.mp4", ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// --- Which stream is burnt in -------------------------------------------------

// Sound in English (the default), French and German; subtitles 1 English
// (1 s to 1.5 s: frames 9 to 13), 2 English and forced (2 s to 2.5 s:
// frames 18 to 22), 3 French in the terminological code "fra" and forced
// (3 s to 3.5 s: frames 27 to 31). The frames inked tell which was taken.
class SubtitleChoiceTest : public SubtitlesTest {
 protected:
  bool MakeThreeStreams() {
    const char* cues[] = {"00:00:01,000 --> 00:00:01,500", "00:00:02,000 --> 00:00:02,500",
                          "00:00:03,000 --> 00:00:03,500"};
    std::string args = std::string("-f lavfi -i ") + kGrey;
    for (int hz : {500, 1000, 2000})
      args += " -f lavfi -i sine=frequency=" + std::to_string(hz) + ":sample_rate=44100:duration=4";
    for (int s = 0; s < 3; ++s) {
      Write("s" + std::to_string(s) + ".srt", std::string("1\n") + cues[s] + "\nHHHH\n");
      args += " -i " + In("s" + std::to_string(s) + ".srt");
    }
    args += " -map 0:v -map 1:a -map 2:a -map 3:a -map 4:s -map 5:s -map 6:s -c:v libx264 -pix_fmt yuv420p";
    args += " -c:a aac -c:s srt -disposition:a 0 -disposition:a:0 default";
    args += " -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre -metadata:s:a:2 language=ger";
    args += " -metadata:s:s:0 language=eng -metadata:s:s:1 language=eng -metadata:s:s:2 language=fra";
    args += " -disposition:s:0 0 -disposition:s:1 forced -disposition:s:2 forced";
    return Make(args + " " + In("three.mkv"));
  }
};

struct ChoiceCase {
  const char* options;
  int stream;  // the subtitle stream burnt in, 0 for none
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << '"' << c.options << '"'; }

class SubtitleStreamTest : public SubtitleChoiceTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(SubtitleStreamTest, BurnsTheStreamAskedForOrTheForcedOneInTheSoundsLanguage) {
  ASSERT_TRUE(MakeThreeStreams());
  const ChoiceCase& c = GetParam();
  const Frames out = Run("three.mkv", std::string("--level off ") + c.options);
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 36u);
  const int first[] = {0, 9, 18, 27};
  EXPECT_EQ(InkedFrames(out, 36), c.stream ? Span(first[c.stream], first[c.stream] + 4) : "") << c.options;
  // The list marks the stream taken, and only that one.
  const std::string list = SubtitleList();
  ASSERT_NE(list, "") << errors_;
  EXPECT_EQ(list.find("  * "), list.rfind("  * ")) << list;
  if (c.stream) {
    EXPECT_NE(list.find("\n  * " + std::to_string(c.stream) + "  "), std::string::npos) << c.options << "\n" << list;
  } else {
    EXPECT_EQ(list.find("  * "), std::string::npos) << c.options << "\n" << list;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubtitleStreamTest,
    testing::Values(ChoiceCase{"", 2}, ChoiceCase{"--subtitles auto", 2},
                    // French sound ("fre"): the forced French subtitles ("fra").
                    ChoiceCase{"--language fr", 3}, ChoiceCase{"--sound-stream 2", 3},
                    // German sound: no forced German subtitles.
                    ChoiceCase{"--language de", 0},
                    ChoiceCase{"--subtitles off", 0}, ChoiceCase{"--subtitles off --language fr", 0},
                    ChoiceCase{"--subtitles 1", 1}, ChoiceCase{"--subtitles 3", 3},
                    // English: the stream that is not forced.
                    ChoiceCase{"--subtitles en", 1}, ChoiceCase{"--subtitles eng", 1},
                    ChoiceCase{"--subtitles fr", 3}, ChoiceCase{"--subtitles fre", 3},
                    ChoiceCase{"--subtitles fra", 3}));

// A number or language the movie lacks, or a file that cannot be read:
// status 1, no track, and what there is (or the file) named.
TEST_F(SubtitleChoiceTest, AMissingStreamOrFileIsRefused) {
  ASSERT_TRUE(MakeThreeStreams());
  struct Refusal {
    const char* options;
    std::vector<std::string> words;
  };
  for (const Refusal& r : {Refusal{"--subtitles 4", {"eng", "fra"}}, Refusal{"--subtitles it", {"eng", "fra"}},
                           Refusal{"--subtitles ger", {"eng", "fra"}},
                           Refusal{"--subtitles ../missing.srt", {"missing.srt"}}}) {
    const Frames out = Run("three.mkv", r.options);
    EXPECT_EQ(status_, 1) << r.options << ": " << errors_;
    for (const std::string& w : r.words) EXPECT_NE(errors_.find(w), std::string::npos) << r.options << ": " << errors_;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "QMT Track 01.wav")) << r.options;
    EXPECT_EQ(out.count(), 0u) << r.options;
  }
}

// With --start 2, a cue from 3 s to 4 s shows on frames 9 to 17, and one
// from 1.5 s to 2.55 s, under way at the start, on frames 0 to 4; from a
// stream and from a file, read from the start or found by seeking (a key
// picture every 2 s).
TEST_F(SubtitlesTest, SubtitlesKeepInStepWithTheStart) {
  Write("late.srt", "1\n00:00:01,500 --> 00:00:02,550\nHH\n\n2\n00:00:03,000 --> 00:00:04,000\nHHHH\n");
  ASSERT_TRUE(Make("-f lavfi -i color=c=0x404040:s=640x360:r=25:d=6 -i " + In("late.srt") +
                   " -map 0 -map 1 -c:v libx264 -pix_fmt yuv420p -g 50 -c:s srt " + In("late.mkv")));
  for (const char* options : {"--subtitles 1 --start 2", "--subtitles ../late.srt --start 2",
                              "--subtitles 1 --start 0:02 --end 5"}) {
    const Frames out = Run("late.mkv", std::string("--silence ") + options);
    ASSERT_EQ(status_, 0) << options << ": " << errors_;
    ASSERT_GE(out.count(), 27u) << options;
    EXPECT_EQ(InkedFrames(out, static_cast<int>(out.count())), Span(0, 4) + Span(9, 17)) << options;
  }
}

// A movie of 2 pictures a second, each shown on four or five frames, and
// two cues one after the other (1.2 s to 2 s "HHHH", 2 s to 2.6 s "HH"):
// each cue begins and ends on its own frame though the picture under it
// stays the same, the first on frames 11 to 17, the narrower second on
// frames 18 to 23.
TEST_F(SubtitlesTest, CuesChangeOnTheirFramesWhileThePictureStays) {
  Write("two.srt", "1\n00:00:01,200 --> 00:00:02,000\nHHHH\n\n2\n00:00:02,000 --> 00:00:02,600\nHH\n");
  ASSERT_TRUE(Make("-f lavfi -i color=c=0x404040:s=640x360:r=2:d=4 -i " + In("two.srt") +
                   " -map 0 -map 1 -c:v libx264 -pix_fmt yuv420p -c:s srt " + In("slow.mkv")));
  const Frames out = Run("slow.mkv", "--silence --subtitles 1");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 36u);
  EXPECT_EQ(InkedFrames(out, 36), Span(11, 23));
  const int four = Measure(out, 17, kInk).width(), two = Measure(out, 18, kInk).width();
  EXPECT_GT(four, two * 3 / 2) << "the second cue's two letters are not the first's four";
  EXPECT_GT(two, 0);
}

// --- Where the text lands once the picture is fitted --------------------------

// A letterboxed movie (a 640 x 264 picture, bars of 48 lines) whose bars
// are cut: the text stands on the picture, whole, at its bottom.
TEST_F(SubtitlesTest, TextStaysOnThePictureWhenBarsAreCut) {
  Write("subs.srt", kSrt);
  ASSERT_TRUE(Make("-f lavfi -i \"color=black:s=640x264:r=25:d=4,geq=lum='70+20*sin(X/20+T)':cb=128:cr=128,"
                   "pad=640:360:0:48:black\" -i " + In("subs.srt") +
                   " -map 0 -map 1 -c:v libx264 -g 25 -pix_fmt yuv420p -c:s srt " + In("bars.mkv")));
  const Frames out = Run("bars.mkv", "--silence --subtitles 1");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_NE(errors_.find("black bars cut"), std::string::npos) << errors_;
  ASSERT_EQ(out.count(), 36u);
  EXPECT_EQ(InkedFrames(out, 36), Span(9, 17));
  const Ink ink = Measure(out, 13, kInk);
  EXPECT_GE(ink.height(), kCapitalLines);
  EXPECT_GT(ink.top, 100);
  EXPECT_LE(ink.bottom, 157) << "the text runs off the picture";
  EXPECT_NEAR(ink.middle_x(), 216, 20);
}

struct PadCase {
  const char* name;
  const char* size;
  // The picture's rectangle in the 432 x 160: a 4:3 picture 213 columns
  // wide, centred; a 3:1 picture 144 lines tall, centred.
  int left, right, top, bottom;
};

void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class PadTest : public SubtitlesTest, public testing::WithParamInterface<PadCase> {};

// A long line of text with --fit pad: all of it, outline too, on the
// picture, none in the black padding, and its capitals still at full
// size (the last line of it, should it be broken).
TEST_P(PadTest, TextStaysInsideThePaddedPicture) {
  const PadCase& c = GetParam();
  Write("long.srt", "1\n00:00:01,000 --> 00:00:02,000\nHHHH HHH HH HHHH HHH HH HHHH HHH\n");
  ASSERT_TRUE(Make(std::string("-f lavfi -i color=c=0x404040:s=") + c.size + ":r=25:d=4 -i " + In("long.srt") +
                   " -map 0 -map 1 -c:v libx264 -pix_fmt yuv420p -c:s srt " + In("pad.mkv")));
  const Frames out = Run("pad.mkv", "--silence --fit pad --subtitles 1");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 36u);
  EXPECT_EQ(InkedFrames(out, 36), Span(9, 17));
  // The picture's middle is grey (the padding is checked black below).
  EXPECT_GE(out.Sample(4, (c.top + c.bottom) / 2, (c.left + c.right) / 4), 3);
  for (int f : {4, 13}) {
    const Ink ink = Measure(out, f, kInk);
    if (f == 13) {
      EXPECT_GE(ink.last_block, kCapitalLines);
      EXPECT_GE(ink.left, c.left);
      EXPECT_LE(ink.right, c.right);
      EXPECT_GE(ink.top, c.top);
      EXPECT_LE(ink.bottom, c.bottom);
    }
    // The padding, two pixels clear of the picture, stays black.
    int lit = 0;
    for (int line = 0; line < 160; ++line)
      for (int j = 0; j < 216; ++j) {
        const int x = ColumnOf(line, j);
        const bool padding = x < c.left - 2 || x > c.right + 2 || line < c.top - 1 || line > c.bottom + 1;
        lit += padding && out.Sample(f, line, j) >= 2;
      }
    EXPECT_EQ(lit, 0) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PadTest,
                         testing::Values(PadCase{"FourByThree", "480x360", 109, 322, 0, 159},
                                         PadCase{"ThreeByOne", "720x240", 0, 431, 8, 151}),
                         [](const testing::TestParamInfo<PadCase>& info) { return std::string(info.param.name); });

}  // namespace
