// The converted run's report and conversion line.
#include "convert/report.h"

#include <gtest/gtest.h>

namespace convert {
namespace {

// A typical HD movie (stereo AAC at 48 kHz, 24000/1001 pictures a second) that each test starts
// from and changes.
MovieFacts Hd() {
  MovieFacts f;
  f.picture_codec = "H.264";
  f.width = 1920;
  f.height = 1080;
  f.bits_per_pixel = 12;
  f.rate_num = 24000;
  f.rate_den = 1001;
  f.has_sound = true;
  f.sound_codec = "AAC";
  f.sound_bits = 32;
  f.channels = 2;
  f.channel_layout = "stereo";
  f.sample_rate = 48000;
  return f;
}

// Checks the exact layout, tabs and blank lines included, and that a silent movie loses all three
// Audio lines.
TEST(ReportTest, LaysOutTheMovieSourceLinesWithTheMoviesValues) {
  EXPECT_EQ(ReportText(Hd(), "m.mp4"),
            "InputFile: m.mp4\n\n"
            "Audio:\t BitsPerSample\t32\n      \t Channels\t2\n      \t SampleRate\t48000\n\n"
            "Video:\t Rate\t23.976\n      \t Width\t1920\n      \t Height\t1080\n"
            "      \t bitsPerPixel\t12\n\n");
  MovieFacts silent = Hd();
  silent.has_sound = false;
  EXPECT_EQ(ReportText(silent, "m.mp4").find("Audio:"), std::string::npos);
}

TEST(ReportTest, SaysWhatIsConverted) {
  // Fit 0 with sound 0 adds no fit word and names the 8-bit stereo target. Fit 1 with sound 1 adds
  // "padded" and names 16-bit mono, with the silence wording for a movie without sound.
  EXPECT_EQ(ConversionText(Hd(), 0, 0),
            "converting pictures H.264 1920 x 1080 at 23.976 -> 432 x 160 at 9 frames a second, "
            "sound AAC 48,000 Hz stereo -> 8,820 Hz 8-bit stereo");
  MovieFacts silent = Hd();
  silent.has_sound = false;
  EXPECT_EQ(ConversionText(silent, 1, 1),
            "converting pictures H.264 1920 x 1080 at 23.976 -> 432 x 160 padded at 9 frames a "
            "second, no sound -> silence at 8,820 Hz 16-bit mono");
}

TEST(ReportTest, NamesEachStep) {
  MovieFacts f = Hd();
  f.levelled = true;
  f.hdr = "HLG";
  f.fields = true;
  f.bars_top = f.bars_bottom = 138;
  f.subtitles = "stream 2 (eng, SUBRIP)";
  // With every step at once, the bracket shows the steps' fixed order, and ", levelled" follows
  // the sound target.
  EXPECT_EQ(ConversionText(f, 0, 0),
            "converting pictures H.264 1920 x 1080 at 23.976 -> 432 x 160 at 9 frames a second (HDR (HLG) -> "
            "SDR, interlaced, a field at a time, black bars cut: 138 lines top and bottom, subtitles burnt in: "
            "stream 2 (eng, SUBRIP)), sound AAC 48,000 Hz stereo -> 8,820 Hz 8-bit stereo, levelled");
}

struct BarsCase {
  std::int32_t top, bottom, left, right;
  const char* text;
};

TEST(ReportTest, NamesTheBarsCut) {
  // Covers equal pairs, single sides, unequal lines with a lone column, and no bars at all, which
  // gives an empty string.
  for (const BarsCase& c : {BarsCase{138, 138, 0, 0, "138 lines top and bottom"},
                            BarsCase{0, 0, 240, 240, "240 columns left and right"},
                            BarsCase{20, 0, 0, 0, "20 lines top"}, BarsCase{0, 6, 0, 0, "6 lines bottom"},
                            BarsCase{130, 132, 2, 0, "130 lines top, 132 bottom, 2 columns left"},
                            BarsCase{0, 0, 0, 0, ""}}) {
    MovieFacts f;
    f.bars_top = c.top;
    f.bars_bottom = c.bottom;
    f.bars_left = c.left;
    f.bars_right = c.right;
    EXPECT_EQ(BarsText(f), c.text);
  }
}

TEST(ReportTest, SaysWhereACutOffFileStops) {
  MovieFacts f;
  // A default MovieFacts states no length, so it gives nothing; then 29.84 seconds rounds to 29.8.
  EXPECT_EQ(StopsShortText(f, "whole.mp4"), "");
  f.stops_at = 29.84;
  f.stated_length = 60;
  EXPECT_EQ(StopsShortText(f, "movie.mp4"),
            "\"movie.mp4\" stops at 0:29.8 of its stated 1:00.0 (the rest of the file is missing); the tracks "
            "end there");
  EXPECT_EQ(ClockText(0), "0:00.0");
  // 59.96 seconds rounds to 600 tenths and carries into the minute.
  EXPECT_EQ(ClockText(59.96), "1:00.0");
  EXPECT_EQ(ClockText(3723.44), "1:02:03.4");
}

TEST(ReportTest, WritesRatesAndThousandsPlainly) {
  EXPECT_EQ(RateText(25, 1), "25");
  // 30000/1001 rounds to 29.970, and its trailing zero is dropped.
  EXPECT_EQ(RateText(30000, 1001), "29.97");
  EXPECT_EQ(RateText(0, 1), "unknown");
  EXPECT_EQ(Thousands(8820), "8,820");
  // Commas go every three digits from the right; 44 has too few digits for any.
  EXPECT_EQ(Thousands(1234567), "1,234,567");
  EXPECT_EQ(Thousands(44), "44");
}

TEST(ReportTest, ListsTheSoundAndSubtitleStreamsWithTheChosenOneMarked) {
  MovieFacts f = Hd();
  // A movie with sound but no streams listed gives an empty text.
  EXPECT_EQ(StreamsText(f), "");
  StreamFacts commentary;
  commentary.number = 1;
  commentary.language = "fre";
  commentary.title = "Commentaire";
  commentary.codec = "AC-3";
  commentary.channels = 6;
  commentary.commentary = true;
  StreamFacts english;
  english.number = 2;
  english.language = "eng";
  english.codec = "AAC";
  english.channels = 1;
  english.chosen = true;
  english.is_default = true;
  // The chosen stream has one channel, so the singular word is checked. Its two marks join in the
  // fixed order, and the subtitle stream without a language shows '-'.
  english.visually_impaired = true;
  StreamFacts subtitles;
  subtitles.number = 1;
  subtitles.codec = "SUBRIP";
  subtitles.forced = true;
  f.sound_streams = {commentary, english};
  f.subtitle_streams = {subtitles};
  EXPECT_EQ(StreamsText(f),
            "Sound streams:\n"
            "    1  fre  AC-3  6 channels  \"Commentaire\"  commentary\n"
            "  * 2  eng  AAC  1 channel  default, audio description\n"
            "Subtitle streams:\n"
            "    1  -  SUBRIP  forced\n");
}

}  // namespace
}  // namespace convert
