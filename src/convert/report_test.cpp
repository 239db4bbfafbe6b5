// The converted run's report and conversion line.
#include "convert/report.h"

#include <gtest/gtest.h>

namespace convert {
namespace {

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
  EXPECT_EQ(ConversionText(Hd(), 0, 0),
            "converting pictures H.264 1920 x 1080 at 23.976 -> 432 x 160 at 9 frames a second, "
            "sound AAC 48,000 Hz stereo -> 8,820 Hz 8-bit stereo");
  MovieFacts silent = Hd();
  silent.has_sound = false;
  EXPECT_EQ(ConversionText(silent, 1, 1),
            "converting pictures H.264 1920 x 1080 at 23.976 -> 432 x 160 padded at 9 frames a "
            "second, no sound -> silence at 8,820 Hz 16-bit mono");
}

TEST(ReportTest, WritesRatesAndThousandsPlainly) {
  EXPECT_EQ(RateText(25, 1), "25");
  EXPECT_EQ(RateText(30000, 1001), "29.97");
  EXPECT_EQ(RateText(0, 1), "unknown");
  EXPECT_EQ(Thousands(8820), "8,820");
  EXPECT_EQ(Thousands(1234567), "1,234,567");
  EXPECT_EQ(Thousands(44), "44");
}

}  // namespace
}  // namespace convert
