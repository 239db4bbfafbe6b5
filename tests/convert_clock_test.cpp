// Movies as files really hold them, end to end: cut off partway, joined
// from two recordings whose times jump, cut out of a longer program stream.
// The movie plays from its first shown picture to its last readable one,
// straight through, with its sound in step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "convert_e2e.h"

namespace {

using namespace convert_e2e;

// A 440 Hz tone for one second from `from` seconds on, silence otherwise.
std::string Tone(int from) {
  return "aevalsrc='if(between(t\\," + std::to_string(from) + "\\," + std::to_string(from + 1) +
         ")\\,0.5*sin(2*PI*440*t)\\,0)':s=44100";
}

// How far frame f's 8-bit stereo sound strays from silence, on average.
double Loudness(const Frames& out, std::size_t f) {
  double sum = 0;
  for (int g = 0; g < 1960; ++g) sum += std::abs(static_cast<int>(out.record(f)[g * 10 + 9]) - 128);
  return sum / 1960;
}

class ClockTest : public ConvertTest {
 protected:
  // A movie of `seconds` at 20 pictures a second that carry their number
  // (8 bits), with the tone from `tone` seconds on, in `file` with
  // `options` for its streams and container.
  bool MakeNumbered(const std::string& file, int seconds, const std::string& options, int tone = 4) {
    return Make("-f lavfi -i \"color=gray:s=160x120:r=20," + std::string(kNumbered) + "\" -f lavfi -i \"" +
                Tone(tone) + "\" -t " + std::to_string(seconds) + " -pix_fmt yuv420p " + options + " " + In(file));
  }
  double Probe(const std::string& what, const std::string& file) {
    return std::atof(Capture("ffprobe -v quiet " + what + " -of csv=p=0 " + In(file) + " | tail -n 1").c_str());
  }
};

// The front half of a 60-second MP4 whose index is at the front (an
// interrupted download): the tracks end where its last readable picture
// ends, and a line says where the file stops.
TEST_F(ClockTest, CutOffMp4EndsWithItsLastReadablePicture) {
  ASSERT_TRUE(MakeNumbered("whole.mp4", 60, "-c:v libx264 -preset ultrafast -g 20 -c:a aac -movflags +faststart"));
  ASSERT_EQ(Shell("head -c $(( $(stat -c %s " + In("whole.mp4") + ") / 2 )) " + In("whole.mp4") + " > " +
                  In("cut.mp4")),
            0);
  // The pictures ffprobe decodes, from 0 s on, each shown for 1/20 s.
  const double end = Probe("-count_frames -select_streams v -show_entries stream=nb_read_frames", "cut.mp4") / 20;
  ASSERT_GT(end, 10);
  ASSERT_LT(end, 50);
  const Frames out = Run("cut.mp4", "--bars keep");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NEAR(static_cast<double>(out.count()), std::ceil(9 * end), 1) << "ends at " << end << " s";
  char at[16];
  std::snprintf(at, sizeof at, "0:%04.1f", std::floor(end * 10 + 0.5) / 10);
  EXPECT_NE(errors_.find("cut.mp4\" stops at " + std::string(at) + " of its stated 1:00.0"), std::string::npos)
      << errors_;
  // The last frame shows the picture on screen at its time, not one from
  // before the cut.
  const std::size_t last = out.count() - 1;
  EXPECT_EQ(out.Number(last), static_cast<int>(20 * last / 9) % 256) << "frame " << last << " of " << out.count() << ", end " << end;
  // A whole file says nothing of the kind.
  Run("whole.mp4");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_.find("stops at"), std::string::npos) << errors_;
}

// Two 10-second recordings joined end to end, the second's times starting
// again from where the first's did, or 20 s after the first ends: 20 s
// of movie, straight through, each recording's tone 4 s into it.
struct JoinCase {
  const char* name;
  const char* second;  // the second recording's muxer options
};

class JoinedTest : public ClockTest, public testing::WithParamInterface<JoinCase> {};

TEST_P(JoinedTest, TimestampJumpsAreTakenOut) {
  const JoinCase& c = GetParam();
  const std::string codec = "-c:v libx264 -preset ultrafast -g 20 -bf 2 -c:a aac ";
  ASSERT_TRUE(MakeNumbered("part1.ts", 10, codec));
  ASSERT_TRUE(MakeNumbered("part2.ts", 10, codec + c.second));
  ASSERT_EQ(Shell("cat " + In("part1.ts") + " " + In("part2.ts") + " > " + In("joined.ts")), 0);
  const Frames out = Run("joined.ts", "--bars keep");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NEAR(static_cast<double>(out.count()), 180, 1);
  ASSERT_GE(out.count(), 179u);
  // Frame 9 s shows picture 20 s; the second recording the same again.
  for (std::size_t part : {0, 1}) {
    for (std::size_t s : {1, 5, 9}) {
      const std::size_t f = 90 * part + 9 * s;
      EXPECT_EQ(out.Number(f), static_cast<int>(20 * s) % 256) << "recording " << part + 1 << ", " << s << " s";
    }
    // Its tone from 4 s to 5 s, within a frame.
    for (std::size_t f = 37; f <= 43; ++f) EXPECT_GT(Loudness(out, 90 * part + f), 10) << "frame " << 90 * part + f;
    for (std::size_t f : {30, 34, 46, 50}) EXPECT_LT(Loudness(out, 90 * part + f), 2) << "frame " << 90 * part + f;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JoinedTest,
                         testing::Values(JoinCase{"BackToTheStart", ""},
                                         JoinCase{"TwentySecondsOn", "-output_ts_offset 30"}),
                         [](const testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

// H.264 in an MPEG program stream whose pictures mostly carry no time of
// their own, cut at 30 % of its bytes: the movie starts at its first shown
// picture, and its sound is in step with it.
TEST_F(ClockTest, CutProgramStreamStartsAtItsFirstShownPicture) {
  ASSERT_TRUE(MakeNumbered("whole.mpg", 12, "-c:v libx264 -crf 35 -g 20 -c:a mp2 -b:a 64k -f mpeg", 8));
  ASSERT_EQ(Shell("f=" + In("whole.mpg") + "; s=$(stat -c %s $f); tail -c $(( s - s * 3 / 10 )) $f > " +
                  In("cut.mpg")),
            0);
  const Frames out = Run("cut.mpg", "--bars keep");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_GT(out.count(), 20u);
  // The first frame shows the first picture after the cut that decodes.
  const int first = out.Number(0);
  ASSERT_GT(first, 60);
  ASSERT_LT(first, 120);
  // From there to the end (picture 239, shown to 12 s).
  // (Most pictures carry no time: within a picture or two each way.)
  EXPECT_NEAR(static_cast<double>(out.count()), 9 * (12 - first / 20.0), 2) << "from picture " << first;
  // The frames of 8 s to 9 s hold the tone, where they are in the piece.
  const long tone = std::lround(9 * (8 - first / 20.0));
  ASSERT_GE(tone, 3);
  for (long f = tone + 1; f <= tone + 7; ++f) EXPECT_GT(Loudness(out, f), 10) << "frame " << f;
  for (long f : {tone - 3, tone + 11}) EXPECT_LT(Loudness(out, f), 2) << "frame " << f;
}

// A program stream whose packs are large enough to carry every picture
// after the first without a time of its own: FFmpeg guesses its length
// from the last time it finds, far short of its last picture. The movie
// still runs to its last picture, with its sound in step.
TEST_F(ClockTest, ProgramStreamWithFewTimedPicturesRunsToItsLastPicture) {
  // Pictures 0 to 118, shown to 5.95 s: 9 * 5.95 = 53.55 frames. (Their
  // last is shown two pictures after it is decoded; ending at its decoding
  // time would leave 52.65.)
  ASSERT_TRUE(MakeNumbered("few.mpg", 6,
                           "-frames:v 119 -c:v libx264 -crf 35 -g 20 -bf 2 -c:a mp2 -b:a 64k -packetsize 8192 -f mpeg",
                           3));
  ASSERT_LT(Probe("-select_streams v -show_entries stream=duration", "few.mpg"), 5);
  const Frames out = Run("few.mpg", "--bars keep");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 54u);
  EXPECT_EQ(out.Number(0), 0);
  EXPECT_EQ(out.Number(53), 117);  // 53 / 9 s
  for (long f = 28; f <= 34; ++f) EXPECT_GT(Loudness(out, f), 10) << "frame " << f;
  for (long f : {24, 38}) EXPECT_LT(Loudness(out, f), 2) << "frame " << f;
}

}  // namespace
