#include "convert/movie_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace convert {
namespace {

constexpr AVRational kMpeg{1, 90000};  // MPEG's 90 kHz clock
constexpr std::int64_t kSecond = 90000;
constexpr std::int64_t kPicture = 3600;  // 25 pictures a second

struct FrameCase {
  std::int64_t t0, pts, frame;
};

// Frame i is at t0 + i/9 s; a time belongs to the first frame at or after it.
TEST(TimelineTest, FirstFrameAtOrAfterATime) {
  const std::vector<FrameCase> cases = {
      {1000, 1000, 0},
      {1000, 1000 + kSecond / 9, 1},
      {1000, 1001, 1},
      {1000, 999, 0},
      {1000, 1000 - kSecond / 9, -1},
      {1000, 1000 - kSecond / 9 - 1, -1},
      {0, 60 * kSecond, 540},
      {INT64_MIN, INT64_MAX, INT32_MAX},
      {INT64_MAX, INT64_MIN, INT32_MIN},
  };
  for (const FrameCase& c : cases) {
    const Timeline t{c.t0, kMpeg};
    EXPECT_EQ(t.FirstFrameFrom(c.pts), c.frame) << "t0 " << c.t0 << ", pts " << c.pts;
  }
  EXPECT_EQ((Timeline{0, {1, 0}}).FirstFrameFrom(5), 0);
}

TEST(TimelineTest, SoundSampleOnThePicturesTimeline) {
  // Pictures from 1 s on MPEG's clock; sound at 48 kHz in its own base.
  const Timeline pictures{kSecond, kMpeg};
  EXPECT_EQ(SoundSampleAt(48000, {1, 48000}, pictures, 48000), 0);
  EXPECT_EQ(SoundSampleAt(48000 + 480, {1, 48000}, pictures, 44100), 441);
  EXPECT_EQ(SoundSampleAt(0, {1, 48000}, pictures, 48000), -48000);
  EXPECT_EQ(SoundSampleAt(INT64_MAX, {1, 1}, pictures, 768000), 4'000'000'000'000'000'000);
}

// A stream's packets as a transport stream carries them: DTS one picture
// apart, PTS two pictures later (B-frames).
struct Stream {
  std::vector<std::int64_t> dts;
  std::vector<std::int64_t> Fixed(PacketClock& filter, std::vector<std::int64_t>* pts = nullptr) const {
    std::vector<std::int64_t> out;
    for (std::int64_t d : dts) {
      AVPacket p{};
      p.dts = d;
      p.pts = d == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : d + 2 * kPicture;
      p.duration = kPicture;
      filter.Fix(p);
      out.push_back(p.dts);
      if (pts) pts->push_back(p.pts);
    }
    return out;
  }
};

Stream Pictures(std::int64_t from, int pictures, Stream s = {}) {
  for (int k = 0; k < pictures; ++k) s.dts.push_back(from + k * kPicture);
  return s;
}

std::vector<std::int64_t> Straight(std::int64_t from, int pictures) { return Pictures(from, pictures).dts; }

TEST(PacketClockTest, TwoRecordingsJoinedPlayStraightOn) {
  // Two 1-second recordings that both start at 1.4 s, one after the other.
  PacketClock filter(true, kMpeg, kPicture);
  std::vector<std::int64_t> pts;
  const Stream joined = Pictures(126000, 25, Pictures(126000, 25));
  EXPECT_EQ(joined.Fixed(filter, &pts), Straight(126000, 50));
  EXPECT_EQ(pts[30], 126000 + 32 * kPicture);
  EXPECT_EQ(filter.jumps(), 1);
  EXPECT_EQ(filter.offset(), 25 * kPicture);
}

TEST(PacketClockTest, LongJumpsAreTakenOutAndShortGapsKept) {
  struct Case {
    const char* name;
    std::int64_t jump;  // from where the stream was heading
    bool taken_out;
  };
  for (const Case& c : {Case{"20 s forwards", 20 * kSecond, true}, Case{"5 s forwards", 5 * kSecond, false},
                        Case{"11 s forwards", 11 * kSecond, true}, Case{"half a second back", -kSecond / 2, true},
                        Case{"30 s back", -30 * kSecond, true}, Case{"a picture back", -kPicture, false}}) {
    PacketClock filter(true, kMpeg, kPicture);
    const Stream s = Pictures(10 * kPicture + c.jump, 10, Pictures(0, 10));
    const std::vector<std::int64_t> fixed = s.Fixed(filter);
    EXPECT_EQ(fixed[10], c.taken_out ? 10 * kPicture : 10 * kPicture + c.jump) << c.name;
    EXPECT_EQ(fixed[19] - fixed[10], 9 * kPicture) << c.name;
    EXPECT_EQ(filter.jumps(), c.taken_out ? 1 : 0) << c.name;
  }
}

TEST(PacketClockTest, PacketsWithoutTimesFollowTheOneBefore) {
  // A program stream: most pictures carry no time; the next that does
  // lies several pictures on. Joined to another that starts again.
  for (bool jumps : {true, false}) {
    PacketClock filter(jumps, kMpeg, kPicture);
    Stream s;
    for (int k = 1; k < 40; ++k) s.dts.push_back(k % 8 == 0 ? k * kPicture : AV_NOPTS_VALUE);
    for (int k = 0; k < 16; ++k) s.dts.push_back(k % 8 == 0 ? k * kPicture : AV_NOPTS_VALUE);
    const std::vector<std::int64_t> fixed = s.Fixed(filter);
    // Nothing before the first time.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(fixed[k], AV_NOPTS_VALUE);
    for (int k = 7; k < 39; ++k) EXPECT_EQ(fixed[k], (k + 1) * kPicture) << k;
    for (int k = 39; k < 55; ++k) EXPECT_EQ(fixed[k], jumps ? (k + 1) * kPicture : (k - 39) * kPicture) << k;
    EXPECT_EQ(filter.jumps(), jumps ? 1 : 0);
  }
  // Without a picture's duration, nothing is made up.
  PacketClock filter(true, kMpeg, 0);
  const Stream s{{0, AV_NOPTS_VALUE, 2 * kPicture}};
  EXPECT_EQ(s.Fixed(filter), s.dts);
}

TEST(PacketClockTest, FormatsWithoutJumpsAreLeftAlone) {
  PacketClock filter(false, kMpeg, kPicture);
  const Stream joined = Pictures(0, 10, Pictures(0, 10));
  EXPECT_EQ(joined.Fixed(filter), joined.dts);
  EXPECT_EQ(filter.jumps(), 0);
}

TEST(PacketClockTest, ResumingAfterASeekKeepsTheJumps) {
  PacketClock filter(true, kMpeg, kPicture);
  Pictures(0, 10, Pictures(0, 10)).Fixed(filter);
  filter.Resume();
  // Back to the second recording's fifth picture, on the file's own times.
  EXPECT_EQ(Pictures(5 * kPicture, 3).Fixed(filter), Straight(15 * kPicture, 3));
  EXPECT_EQ(filter.jumps(), 1);
}

TEST(MovieClockTest, StopsShortOnlyOfTheStreamsOwnLength) {
  MovieClock clock;
  clock.tb = kMpeg;
  clock.start = 0;
  clock.stated_end = 60 * kSecond;
  clock.end = 29 * kSecond + kSecond * 8 / 10;
  clock.stream_states_length = true;
  EXPECT_TRUE(clock.stops_short());
  clock.end = 59 * kSecond + kSecond / 2;
  EXPECT_FALSE(clock.stops_short()) << "within a second of its stated length";
  clock.end = 30 * kSecond;
  clock.stream_states_length = false;
  EXPECT_FALSE(clock.stops_short()) << "the movie's length, which its sound may make longer";
}

TEST(MovieClockTest, FramesCountFromTheFirstPictureUnlessOnlyDecodingTimesAreKnown) {
  MovieClock clock;
  clock.tb = kMpeg;
  clock.start = kSecond;
  clock.end = 11 * kSecond;
  // The first picture shown at 1.5 s: 9.5 s of movie.
  EXPECT_EQ(clock.FrameCount(kSecond + kSecond / 2), 86);
  EXPECT_EQ(clock.Sound(kSecond + kSecond / 2).t0, kSecond + kSecond / 2);
  clock.origin = clock.start;
  EXPECT_EQ(clock.FrameCount(kSecond + kSecond / 2), 90);
  EXPECT_EQ(clock.Sound(kSecond + kSecond / 2).t0, kSecond);
  EXPECT_EQ(clock.Pictures(kSecond + kSecond / 2).t0, kSecond + kSecond / 2);
  clock.end = AV_NOPTS_VALUE;
  EXPECT_EQ(clock.FrameCount(0), 0);
}

// A stretch: frame 0 moves on by the start on both timelines, and the
// frames stop before the end asked for or where the pictures end. A movie
// whose first picture is at 1 s and whose pictures end at 11 s (90 frames).
TEST(MovieClockTest, AStretchStartsLaterAndEndsEarlier) {
  struct Case {
    double skip, until;  // seconds; until < 0 for none
    std::int32_t frames;
  };
  const std::vector<Case> cases = {
      {0, -1, 90}, {2, -1, 72},  {2, 5, 27},    {0, 5, 45},  {2, 20, 72},
      {0.5, 1, 5}, {9.9, -1, 1}, {10, -1, 0},   {12, -1, 0}, {1, 1, 0},
  };
  for (const Case& c : cases) {
    MovieClock clock;
    clock.tb = kMpeg;
    clock.start = kSecond;
    clock.end = 11 * kSecond;
    clock.skip = static_cast<std::int64_t>(c.skip * kSecond);
    clock.until = c.until < 0 ? AV_NOPTS_VALUE : static_cast<std::int64_t>(c.until * kSecond);
    EXPECT_EQ(clock.FrameCount(kSecond), c.frames) << "from " << c.skip << " to " << c.until;
    EXPECT_EQ(clock.Pictures(kSecond).t0, kSecond + clock.skip);
    EXPECT_EQ(clock.Sound(kSecond).t0, kSecond + clock.skip);
  }
  // Decoding times only: both timelines move on alike from their own
  // frame 0, and the end counts from the sound's.
  MovieClock clock;
  clock.tb = kMpeg;
  clock.start = kSecond;
  clock.origin = kSecond;
  clock.end = 11 * kSecond;
  clock.skip = 2 * kSecond;
  clock.until = 5 * kSecond;
  EXPECT_EQ(clock.Pictures(kSecond + kPicture).t0, 3 * kSecond + kPicture);
  EXPECT_EQ(clock.Sound(kSecond + kPicture).t0, 3 * kSecond);
  EXPECT_EQ(clock.FrameCount(kSecond + kPicture), 27);
}

}  // namespace
}  // namespace convert

namespace convert {
namespace {

// Chapters are stated in a time base of their own (here milliseconds, as
// Matroska and MP4 chapters usually are); a chapter's first frame is the
// first frame at or after its start, frame i being at t0 + i/9 s.
TEST(ChapterFramesTest, ChapterStartsBecomeFramesOnTheTimeline) {
  constexpr AVRational kMilli{1, 1000};
  struct Case {
    const char* what;
    std::int64_t t0;  // on MPEG's clock
    std::vector<ChapterStart> chapters;
    std::int32_t frames;
    std::vector<std::int32_t> expected;
  };
  const std::vector<Case> cases = {
      {"none", 0, {}, 900, {}},
      {"whole seconds from 0", 0, {{0, kMilli}, {10000, kMilli}, {60000, kMilli}}, 900, {0, 90, 540}},
      // 10 s after a start of 1000/90000 s: 89.9 frames, so frame 90.
      {"a late first picture", 1000, {{0, kMilli}, {10000, kMilli}}, 900, {0, 90}},
      // 1/9 s is 111.1 ms: 112 ms is past frame 1, 111 ms is not.
      {"between frames", 0, {{111, kMilli}, {112, kMilli}}, 900, {1, 2}},
      {"out of order, twice", 0, {{20000, kMilli}, {0, kMilli}, {20000, kMilli}}, 900, {0, 180}},
      {"at and past the end", 0, {{0, kMilli}, {100000, kMilli}, {200000, kMilli}}, 900, {0}},
      {"no usable time base", 0, {{0, kMilli}, {5000, AVRational{0, 1}}, {5000, AVRational{1, 0}}}, 900, {0}},
      {"before the first picture", 9 * kSecond, {{0, kMilli}, {8000, kMilli}, {10000, kMilli}}, 900, {0, 9}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChapterFrames(c.chapters, Timeline{c.t0, kMpeg}, c.frames), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace convert
