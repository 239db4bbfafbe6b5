// The movie's own choices and the user's, end to end: which sound stream
// and which picture stream are converted, the report of the streams, and a
// stretch of the movie (--start, --end). The movies are made by the ffmpeg
// program at test time; each sound stream is a tone of its own pitch, so
// the tracks' sound says which stream was taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>

#include "convert_e2e.h"

namespace {

using namespace convert_e2e;

// The pitch of the left channel of 8-bit stereo sound, in Hz, from the
// rises through the middle over one second from frame 2 on.
double Pitch(const Frames& out) {
  const Bytes sound = out.Sound();
  const std::size_t from = 2 * 1960, to = from + 2 * 8820;
  if (sound.size() < to) return 0;
  int rises = 0;
  bool low = false;
  for (std::size_t k = from; k < to; k += 2) {
    const int v = sound[k] - 128;
    if (v < -4) low = true;
    if (v > 4 && low) {
      ++rises;
      low = false;
    }
  }
  return rises;
}

// Onset (sample of the left channel) of the first sound louder than 32
// steps in 8-bit stereo; -1 when there is none.
long long Onset(const Frames& out) {
  const Bytes sound = out.Sound();
  for (std::size_t k = 0; k < sound.size(); k += 2)
    if (std::abs(sound[k] - 128) > 32) return static_cast<long long>(k / 2);
  return -1;
}

class ChoiceTest : public ConvertTest {
 protected:
  // Five sound streams, each its own tone: 1 French commentary (250 Hz),
  // 2 English marked as the default (500 Hz), 3 German in the
  // bibliographic code (1,000 Hz), 4 French audio description (1,500 Hz),
  // 5 French (2,000 Hz); and English SRT subtitles.
  bool MakeFiveSounds() {
    std::string args = "-f lavfi -i color=gray:s=64x48:r=25:d=2";
    for (int hz : {250, 500, 1000, 1500, 2000})
      args += " -f lavfi -i sine=frequency=" + std::to_string(hz) + ":sample_rate=44100:duration=2";
    if (Shell("printf '1\\n00:00:00,500 --> 00:00:01,500\\nHello\\n' > " + In("subs.srt")) != 0) return false;
    args += " -i " + In("subs.srt") + " -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a -map 5:a -map 6:s";
    args += " -c:v libx264 -c:a aac -c:s srt -disposition:a 0 -disposition:a:1 default";
    args += " -metadata:s:a:0 language=fre -metadata:s:a:0 title=Commentaire -disposition:a:0 comment";
    args += " -metadata:s:a:1 language=eng -metadata:s:a:2 language=ger";
    args += " -metadata:s:a:3 language=fre -disposition:a:3 visual_impaired";
    args += " -metadata:s:a:4 language=fre -metadata:s:s:0 language=eng";
    return Make(args + " " + In("five.mkv"));
  }
  // A 14-second movie of numbered pictures (20 a second, key pictures
  // every 2 s, B-pictures) with a beep from 8 s on.
  bool MakeNumberedBeep(const std::string& file) {
    return Make("-f lavfi -i \"color=gray:s=160x120:r=20," + std::string(kNumbered) +
                "\" -f lavfi -i \"aevalsrc='if(gte(t\\,8)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000\" -t 14 "
                "-pix_fmt yuv420p -c:v libx264 -g 40 -bf 3 -c:a aac -ac 2 " + In(file));
  }
};

struct SoundCase {
  const char* options;
  double hz;
  const char* chosen_line;  // the report's line for the stream taken
};

class SoundChoiceTest : public ChoiceTest, public testing::WithParamInterface<SoundCase> {};

TEST_P(SoundChoiceTest, TakesTheStreamAskedForOrTheMoviesDefault) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264";
  ASSERT_TRUE(MakeFiveSounds());
  const SoundCase& c = GetParam();
  const Frames out = Run("five.mkv", std::string("--level off ") + c.options);
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NEAR(Pitch(out), c.hz, c.hz * 0.03) << c.options;
  EXPECT_NE(errors_.find(c.chosen_line), std::string::npos) << errors_;
  // Only one stream is marked.
  EXPECT_EQ(errors_.find("  * "), errors_.rfind("  * ")) << errors_;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundChoiceTest,
    testing::Values(SoundCase{"", 500, "  * 2  eng  AAC  1 channel  default\n"},
                    SoundCase{"--language en", 500, "  * 2  eng"},
                    SoundCase{"--language fr", 2000, "  * 5  fre  AAC  1 channel\n"},
                    SoundCase{"--language fra", 2000, "  * 5  fre"},
                    SoundCase{"--language fre", 2000, "  * 5  fre"},
                    SoundCase{"--language deu", 1000, "  * 3  ger"},
                    SoundCase{"--language=de", 1000, "  * 3  ger"},
                    SoundCase{"--sound-stream 1", 250, "  * 1  fre  AAC  1 channel  \"Commentaire\"  commentary\n"},
                    SoundCase{"--sound-stream 4", 1500, "  * 4  fre  AAC  1 channel  audio description\n"}));

// The report lists every sound stream and the subtitles under today's lines.
TEST_F(ChoiceTest, TheReportListsTheStreams) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264";
  ASSERT_TRUE(MakeFiveSounds());
  Run("five.mkv");
  ASSERT_EQ(status_, 0) << errors_;
  const std::size_t conversion = errors_.find("kestrix: converting pictures");
  const std::size_t list = errors_.find(
      "Sound streams:\n"
      "    1  fre  AAC  1 channel  \"Commentaire\"  commentary\n"
      "  * 2  eng  AAC  1 channel  default\n"
      "    3  ger  AAC  1 channel\n"
      "    4  fre  AAC  1 channel  audio description\n"
      "    5  fre  AAC  1 channel\n"
      "Subtitle streams:\n"
      "    1  eng  SUBRIP\n");
  ASSERT_NE(list, std::string::npos) << errors_;
  EXPECT_LT(conversion, list) << errors_;
}

// A language or number the movie lacks ends the run before any track is
// written, with status 1 and the streams it has.
TEST_F(ChoiceTest, AMissingLanguageOrNumberIsRefusedWithTheList) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264";
  ASSERT_TRUE(MakeFiveSounds());
  const std::string has =
      "; its sound streams: 1 fre (commentary), 2 eng (default), 3 ger, 4 fre (audio description), 5 fre\n";
  struct Refusal {
    const char* options;
    std::string line;
  };
  for (const Refusal& r : {Refusal{"--language it", "has no sound in \"it\"" + has},
                           Refusal{"--language ita", "has no sound in \"ita\"" + has},
                           Refusal{"--sound-stream 6", "has no sound stream 6" + has}}) {
    const Frames out = Run("five.mkv", r.options);
    EXPECT_EQ(status_, 1) << r.options;
    EXPECT_NE(errors_.find(r.line), std::string::npos) << r.options << ": " << errors_;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "QMT Track 01.wav")) << r.options;
    EXPECT_EQ(out.count(), 0u);
  }
}

// Of two picture streams, the one marked as the default is converted.
TEST_F(ChoiceTest, ThePictureStreamMarkedDefaultIsTaken) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264";
  ASSERT_TRUE(Make("-f lavfi -i color=black:s=64x48:r=25:d=1 -f lavfi -i color=white:s=64x48:r=25:d=1 "
                   "-f lavfi -i sine=sample_rate=44100:duration=1 -map 0 -map 1 -map 2 -c:v libx264 -c:a aac "
                   "-disposition:v:0 0 -disposition:v:1 default " + In("two.mkv")));
  const Frames out = Run("two.mkv");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 9u);
  for (std::size_t f = 0; f < out.count(); ++f) EXPECT_GE(out.Sample(f, 80, 100), 12) << "frame " << f;
}

// --- A stretch of the movie -------------------------------------------------

struct StretchCase {
  const char* file;
  const char* options;
  std::size_t first;   // the whole movie's frame that is frame 0
  std::size_t frames;
};

class StretchTest : public ChoiceTest, public testing::WithParamInterface<StretchCase> {};

// Frame i of the stretch is the whole movie's frame first + i, and the
// beep at 8 s comes (8 s - start) into its sound.
TEST_P(StretchTest, FramesAreTheWholeMoviesAtTheSameTimesAndTheSoundKeepsStep) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264";
  const StretchCase& c = GetParam();
  ASSERT_TRUE(MakeNumberedBeep(c.file));
  const Frames whole = Run(c.file, "--level off");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(whole.count(), 126u);
  const Frames part = Run(c.file, std::string("--level off ") + c.options);
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(part.count(), c.frames) << c.options;
  for (std::size_t i = 0; i < c.frames; ++i) {
    EXPECT_EQ(part.Number(i), whole.Number(c.first + i)) << c.options << ", frame " << i;
    bool same = true;
    for (int line = 0; line < 160 && same; line += 7)
      for (int j = 0; j < 216 && same; j += 5) same = part.Sample(i, line, j) == whole.Sample(c.first + i, line, j);
    EXPECT_TRUE(same) << c.options << ", frame " << i;
  }
  // (From its first sample on when the stretch starts inside the beep.)
  const long long beep = std::max(0LL, 8 * 8820 - static_cast<long long>(c.first) * 980);
  if (static_cast<std::size_t>(beep) < c.frames * 980) {
    EXPECT_NEAR(Onset(part), beep, 9) << c.options;
  } else {
    EXPECT_EQ(Onset(part), -1) << c.options;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StretchTest,
    testing::Values(StretchCase{"n.mkv", "--start 2 --end 5", 18, 27},
                    StretchCase{"n.mkv", "--start 5", 45, 81},
                    StretchCase{"n.mkv", "--start 0:07 --end 0:00:09.5", 63, 23},
                    StretchCase{"n.mp4", "--start 5", 45, 81},
                    StretchCase{"n.mp4", "--start 9.0", 81, 45},
                    StretchCase{"n.mp4", "--end 1", 0, 9},
                    // Read from its beginning: its times may jump.
                    StretchCase{"n.ts", "--start 5 --end 0:12", 45, 63}));

// A start at or past the movie's end, or not before the end asked for:
// an error, and nothing written.
TEST_F(ChoiceTest, AStretchOutsideTheMovieIsRefused) {
  if (!Have("libx264")) GTEST_SKIP() << "no libx264";
  ASSERT_TRUE(MakeNumberedBeep("n.mp4"));
  struct Refusal {
    const char* options;
    int status;
    const char* words;
  };
  for (const Refusal& r : {Refusal{"--start 14", 1, "starts at or past its end (14.0 seconds)"},
                           Refusal{"--start 0:30 --end 0:40", 1, "starts at or past its end"},
                           Refusal{"--start 5 --end 5", 2, "--start must be before --end"},
                           Refusal{"--start 6 --end 0:05", 2, "--start must be before --end"},
                           Refusal{"--start 1:75", 2, "--start takes seconds"}}) {
    Run("n.mp4", r.options);
    EXPECT_EQ(status_, r.status) << r.options;
    EXPECT_NE(errors_.find(r.words), std::string::npos) << r.options << ": " << errors_;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "QMT Track 01.wav")) << r.options;
  }
}

// A movie prepared for the player, cut to a stretch: the very records of
// its whole run at those times.
TEST_F(ChoiceTest, APreparedMoviesStretchIsItsOwnRecords) {
  ASSERT_TRUE(Make("-f lavfi -i testsrc2=size=432x160:rate=9 -f lavfi -i sine=sample_rate=8820 -t 8 "
                   "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 2 -ar 8820 " + In("prepared.avi")));
  const Frames whole = Run("prepared.avi");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_, "");
  ASSERT_EQ(whole.count(), 72u);
  for (const auto& [options, first, frames] :
       {std::tuple<const char*, std::size_t, std::size_t>{"--start 1 --end 3", 9, 18},
        std::tuple<const char*, std::size_t, std::size_t>{"--start 5", 45, 27}}) {
    const Frames part = Run("prepared.avi", options);
    ASSERT_EQ(status_, 0) << errors_;
    ASSERT_EQ(part.count(), frames) << options;
    for (std::size_t i = 0; i < frames; ++i)
      EXPECT_TRUE(std::equal(part.record(i), part.record(i) + kRecord, whole.record(first + i)))
          << options << ", frame " << i;
  }
}

}  // namespace
