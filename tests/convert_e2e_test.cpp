// kestrix end to end over movies as people have them (MP4, MKV, MOV, AVI
// with compressed pictures and sound), made by the ffmpeg program at test
// time and converted in one run. The expectations are worked out from the
// conversion rules with ffprobe's word for the movie's own times:
//  - pictures: frame i shows the latest picture whose time is at most
//    t0 + i/9 s, and there are ceil(9 (end - t0)) frames. Each test picture
//    carries its own number as eight black or white blocks, so the frame's
//    picture says which source picture it is;
//  - sound: sample 0 is at t0, silence where the movie has no sound, onset
//    of a beep within a millisecond of where the movie has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "convert_e2e.h"

namespace {

using namespace convert_e2e;

// --- The picture rule ------------------------------------------------------

struct RuleCase {
  const char* name;
  const char* encoder;
  const char* source;   // the lavfi picture source before the numbering
  const char* after;    // filters after the numbering
  const char* codec;    // ffmpeg options for the streams
  const char* file;
};

class PictureRuleTest : public ConvertTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(PictureRuleTest, EachFrameShowsTheLatestPictureAtItsTime) {
  const RuleCase& c = GetParam();
  if (!Have(c.encoder)) GTEST_SKIP() << "no " << c.encoder << " encoder";
  ASSERT_TRUE(Make("-f lavfi -i \"" + std::string(c.source) + "," + kNumbered + c.after +
                   "\" -f lavfi -i \"aevalsrc='0.3*sin(2*PI*(200+150*t)*t)':s=44100\" -frames:v 60 -shortest -fps_mode passthrough " +
                   c.codec + " " + In(c.file)));
  // The pictures' own times, in presentation order, as ffprobe decodes them.
  std::istringstream tb(Capture("ffprobe -v error -select_streams v:0 -show_entries stream=time_base "
                                "-of csv=p=0 " + In(c.file)));
  long long num = 0, den = 0;
  char slash = 0;
  ASSERT_TRUE(tb >> num >> slash >> den) << "time base";
  // ffprobe names a frame's duration "pkt_duration" up to FFmpeg 6 and
  // "duration" from FFmpeg 7 on, and prints only the one it knows.
  std::istringstream list(Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                  "frame=best_effort_timestamp,pkt_duration,duration -of csv=p=0 " + In(c.file)));
  std::vector<long long> pts, duration;
  for (std::string row; std::getline(list, row);) {
    long long p = 0, d = 0;
    if (std::sscanf(row.c_str(), "%lld,%lld", &p, &d) == 2) {
      pts.push_back(p);
      duration.push_back(d);
    } else if (row.rfind("N/A,", 0) == 0 && !pts.empty() && std::sscanf(row.c_str() + 4, "%lld", &d) == 1) {
      // A picture the decoder gives no time: the one after the last.
      pts.push_back(pts.back() + duration.back());
      duration.push_back(d);
    }
  }
  ASSERT_EQ(pts.size(), 60u);
  const long long t0 = pts.front();
  const long long end = pts.back() + duration.back();
  // N = ceil(9 (end - t0) num / den).
  const long long frames = (9 * (end - t0) * num + den - 1) / den;

  // The sound at the movie's own level (this test is about timing).
  const Frames out = Run(c.file, "--level off");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NE(errors_.find("kestrix: converting pictures"), std::string::npos) << errors_;
  EXPECT_EQ(errors_.find("skipped"), std::string::npos) << errors_;
  EXPECT_NE(output_.find(" Of " + std::to_string(frames) + " Frames"), std::string::npos);
  ASSERT_EQ(static_cast<long long>(out.count()), frames);
  for (long long i = 0; i < frames; ++i) {
    // The latest picture with 9 (pts - t0) num <= i den.
    int shown = 0;
    for (std::size_t k = 0; k < pts.size(); ++k)
      if (9 * (pts[k] - t0) * num <= i * den) shown = static_cast<int>(k);
    EXPECT_EQ(out.Number(static_cast<std::size_t>(i)), shown) << "frame " << i;
  }
  // The sound as ffmpeg decodes, mixes and resamples it, moved so that its
  // sample 0 is where the pictures start (the start of the picture stream,
  // as ffprobe states it: for AVI, which holds no presentation times, the
  // stream's start rather than the decoder's guess); silence where it has
  // none.
  ASSERT_EQ(Shell("ffmpeg -v error -i " + In(c.file) + " -map 0:a -af aresample=8820 -ac 2 -f u8 " +
                  In("sound.u8")),
            0);
  double video_start = 0, audio_start = 0;
  ASSERT_EQ(std::sscanf(Capture("ffprobe -v error -select_streams v:0 -show_entries stream=start_time "
                                "-of csv=p=0 " + In(c.file)).c_str(), "%lf", &video_start), 1);
  // The sound starts with its first decoded sample (the decoder trims what
  // the stream marks as encoder delay, as Opus's pre-skip).
  ASSERT_EQ(std::sscanf(Capture("ffprobe -v error -select_streams a:0 -show_entries "
                                "frame=best_effort_timestamp_time -of csv=p=0 " + In(c.file) +
                                " | grep -m1 '[0-9]'").c_str(), "%lf", &audio_start), 1);
  const long long shift = std::llround((video_start - audio_start) * 8820);
  const Bytes decoded = ReadFile(dir_ / "sound.u8");
  const Bytes sound = out.Sound();
  std::size_t close = 0;
  auto decoded_at = [&decoded](long long at) {
    return at >= 0 && at < static_cast<long long>(decoded.size()) ? int{decoded[at]} : 0x80;
  };
  for (std::size_t k = 0; k < sound.size(); ++k) {
    // The shift is whole samples, the true offset may lie between two: a
    // value between the neighbours of its place counts as close too.
    const long long at = static_cast<long long>(k) + 2 * shift;
    const int e = decoded_at(at), before = decoded_at(at - 2), after = decoded_at(at + 2);
    close += std::abs(sound[k] - e) <= 2 || (sound[k] >= std::min(before, after) - 1 &&
                                             sound[k] <= std::max(before, after) + 1);
  }
  EXPECT_GE(close, sound.size() * 99 / 100) << "sound bytes within 2 of ffmpeg's";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, PictureRuleTest,
    testing::Values(
        RuleCase{"Mp4At23_976", "libx264", "color=black:s=320x240:r=24000/1001", "",
                 "-c:v libx264 -bf 3 -crf 18 -c:a aac", "m.mp4"},
        RuleCase{"MkvAt25", "libx264", "color=black:s=320x240:r=25", "", "-c:v libx264 -bf 2 -crf 18 -c:a aac",
                 "m.mkv"},
        RuleCase{"MovAt29_97", "libx264", "color=black:s=320x240:r=30000/1001", "",
                 "-c:v libx264 -bf 2 -crf 18 -c:a aac", "m.mov"},
        // Pictures 40 ms to 80 ms apart, with a stretch of 0.56 s.
        RuleCase{"MkvVariableRate", "libx264", "color=black:s=320x240:r=25",
                 ",settb=1/1000,setpts='(N*0.06+0.02*mod(N*N\\,3)+if(gte(N\\,40)\\,0.5\\,0))/TB'",
                 "-c:v libx264 -bf 2 -crf 18 -c:a aac", "vfr.mkv"},
        RuleCase{"WebmVp9OpusAt30", "libvpx-vp9", "color=black:s=320x240:r=30", "",
                 "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 1M -c:a libopus", "m.webm"},
        RuleCase{"XvidMp3AviAt25", "libmp3lame", "color=black:s=320x240:r=25", "",
                 "-c:v mpeg4 -vtag XVID -bf 2 -q:v 2 -c:a libmp3lame", "m.avi"}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// An XviD AVI with packed B-frames (two pictures in one chunk) keeps one
// chunk a frame with not-coded placeholder chunks; the last chunk is one.
// 300 pictures at 25 a second last 12 seconds: 108 frames, however many
// chunks the file holds (301).
TEST_F(ConvertTest, APlaceholderChunkDoesNotLengthenTheMovie) {
  if (!Have("libxvid")) GTEST_SKIP() << "no libxvid encoder";
  ASSERT_TRUE(Make("-f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=sample_rate=44100:duration=12 -frames:v 300 "
                   "-c:v libxvid -bf 2 -c:a libmp3lame " + In("packed.avi")));
  ASSERT_EQ(Capture("ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 " +
                    In("packed.avi")),
            "301\n");
  const Frames out = Run("packed.avi");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_.find("skipped"), std::string::npos) << errors_;
  EXPECT_NE(output_.find(" Of 108 Frames"), std::string::npos);
  EXPECT_EQ(out.count(), 108u);
}

// --- Sound -------------------------------------------------------------------

// Where the sound first leaves silence (more than `above` from `centre`).
long long Onset(const Bytes& sound, int step, int offset, bool s16, int above) {
  for (std::size_t k = offset; k + (s16 ? 1 : 0) < sound.size(); k += step) {
    const int v = s16 ? static_cast<std::int16_t>(sound[k] | sound[k + 1] << 8) : sound[k] - 128;
    if (std::abs(v) > above) return static_cast<long long>(k / step);
  }
  return -1;
}

// A flash at 1 s and a beep from 1 s, in AAC (whose encoder delay the file
// records): frame 9 shows the flash and sample 8,820 starts the beep.
TEST_F(ConvertTest, BeepAndFlashStayTogetherWithinAMillisecond) {
  ASSERT_TRUE(Make("-f lavfi -i \"color=black:s=320x240:r=25,geq=lum='if(between(T\\,1\\,1.039)\\,235\\,16)'"
                   ":cb=128:cr=128\" -f lavfi -i \"aevalsrc='if(gte(t\\,1)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000\""
                   " -t 3 -c:v libx264 -bf 3 -c:a aac -ac 2 " + In("beep.mp4")));
  for (const bool s16 : {false, true}) {
    const Frames out = Run("beep.mp4", s16 ? "--sound s16-mono" : "");
    ASSERT_EQ(status_, 0) << errors_;
    ASSERT_EQ(out.count(), 27u);
    EXPECT_LT(out.Sample(8, 80, 100), 4);
    EXPECT_GT(out.Sample(9, 80, 100), 11);
    EXPECT_LT(out.Sample(10, 80, 100), 4);
    const Bytes sound = out.Sound();
    const long long onset = s16 ? Onset(sound, 2, 0, true, 8000) : Onset(sound, 2, 0, false, 32);
    EXPECT_NEAR(onset, 8820, 9) << (s16 ? "16-bit mono" : "8-bit stereo");
    // Before it, exact silence of the format.
    for (std::size_t k = 0; k < 8000 * 2; ++k) ASSERT_EQ(sound[k], s16 ? 0 : 0x80) << k;
  }
}

// Sound that starts half a second after the pictures and ends a second
// before them: silence before and after, the tone between.
TEST_F(ConvertTest, LateAndShortSoundIsPlacedAndPaddedWithSilence) {
  ASSERT_TRUE(Make("-f lavfi -i color=gray:s=320x240:r=25 -itsoffset 0.5 -f lavfi -i "
                   "sine=frequency=1000:sample_rate=44100:duration=1.5 -t 3 -c:v libx264 -c:a pcm_s16le " +
                   In("late.mkv")));
  const Frames out = Run("late.mkv");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 27u);
  const Bytes sound = out.Sound();
  EXPECT_NEAR(Onset(sound, 2, 0, false, 10), 4410, 9);
  // The tone ends at 2 s: everything from 2 s + a little on is 0x80.
  for (std::size_t k = 2 * 17720; k < sound.size(); ++k) ASSERT_EQ(sound[k], 0x80) << k;
  long long loud = 0;
  for (std::size_t k = 2 * 5000; k < 2 * 17000; ++k) loud += std::abs(sound[k] - 128) > 5;
  EXPECT_GT(loud, 2 * 12000 / 3);
}

// 5.1 sound mixed down: a tone on the front left only is heard on the left
// only; one on the centre only, on both sides alike.
TEST_F(ConvertTest, SurroundSoundIsMixedDown) {
  ASSERT_TRUE(Make("-f lavfi -i color=gray:s=320x240:r=25 -f lavfi -i "
                   "\"aevalsrc='0.8*sin(2*PI*700*t)|0|0.8*sin(2*PI*300*t)|0|0|0':s=48000:c=5.1\" -t 2 "
                   "-c:v libx264 -c:a pcm_s16le " + In("surround.mkv")));
  const Frames out = Run("surround.mkv");
  ASSERT_EQ(status_, 0) << errors_;
  const Bytes sound = out.Sound();
  // Left: front left (700 Hz) and centre (300 Hz); right: the centre alone.
  auto power = [&sound](int channel, double hz) {
    double re = 0, im = 0;
    for (std::size_t k = 8820; k < 8820 * 2; ++k) {
      const double v = sound[2 * k + channel] - 128.0;
      re += v * std::cos(2 * M_PI * hz * k / 8820);
      im += v * std::sin(2 * M_PI * hz * k / 8820);
    }
    return std::sqrt(re * re + im * im) / 8820;
  };
  EXPECT_GT(power(0, 700), 10);
  EXPECT_LT(power(1, 700), 1);
  EXPECT_GT(power(0, 300), 5);
  EXPECT_NEAR(power(0, 300), power(1, 300), 1);
}

// --- Picture shape -------------------------------------------------------------

TEST_F(ConvertTest, FitPadsA4x3PictureAndCropsAPortraitOne) {
  ASSERT_TRUE(Make("-f lavfi -i color=white:s=640x480:r=25 -f lavfi -i sine -t 1 -c:v libx264 -c:a aac " +
                   In("wide.mp4")));
  Frames out = Run("wide.mp4", "--fit pad");
  ASSERT_EQ(status_, 0) << errors_;
  // 4:3 in 432 x 160: 213 pixels wide from x = 109; even lines sample odd pixels 2j + 1.
  for (int line : {0, 80, 159}) {
    EXPECT_EQ(out.Sample(4, line, 50), 0) << line;    // x = 101
    EXPECT_EQ(out.Sample(4, line, 56), 15) << line;   // x = 113
    EXPECT_EQ(out.Sample(4, line, 158), 15) << line;  // x = 317
    EXPECT_EQ(out.Sample(4, line, 162), 0) << line;   // x = 325
  }
  // A 720 x 1280 portrait picture, white only in its middle 267 lines: cropped,
  // that middle fills the whole picture; stretched, it is a band.
  ASSERT_TRUE(Make("-f lavfi -i \"color=black:s=720x1280:r=25,drawbox=y=500:h=280:w=720:color=white:t=fill\" "
                   "-f lavfi -i sine -t 1 -c:v libx264 -c:a aac " + In("tall.mp4")));
  out = Run("tall.mp4", "--fit crop");
  ASSERT_EQ(status_, 0) << errors_;
  for (int line : {2, 80, 157}) EXPECT_EQ(out.Sample(4, line, 100), 15) << line;
  out = Run("tall.mp4");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(out.Sample(4, 20, 100), 0);
  EXPECT_EQ(out.Sample(4, 80, 100), 15);
}

// A picture stored with a display matrix, shown as the matrix says: the
// matrix takes stored pixel (x, y) to (a x + c y, b x + d y) on the screen
// (a, b, c, d being its first, second, fourth and fifth entries). The
// stored picture is white in its top-right quarter only; each case says
// which quarter of the screen shows it, and what the conversion line says.
struct MatrixCase {
  const char* name;
  std::int32_t a, b, c, d;  // 16.16 fixed point: 1 is 0x10000
  bool top, right;          // where the white quarter lands
  const char* said;         // in the conversion line ("" for nothing)
  const char* probed;       // what ffprobe makes of the matrix
};

class DisplayMatrixTest : public ConvertTest, public testing::WithParamInterface<MatrixCase> {};

TEST_P(DisplayMatrixTest, ThePictureIsShownAsTheMatrixSays) {
  const MatrixCase& c = GetParam();
  ASSERT_TRUE(Make("-f lavfi -i \"color=black:s=320x240:r=25,geq=lum='if(gte(X\\,160)*lt(Y\\,120)\\,235\\,16)'"
                   ":cb=128:cr=128\" -t 1 -c:v libx264 " + In("plain.mp4")));
  // The matrix sits 48 bytes into the video track's header box.
  Bytes movie = ReadFile(dir_ / "plain.mp4");
  std::size_t at = 0;
  while (at + 4 < movie.size() && std::string(movie.begin() + at, movie.begin() + at + 4) != "tkhd") ++at;
  ASSERT_LT(at + 84, movie.size());
  const std::uint32_t matrix[9] = {static_cast<std::uint32_t>(c.a), static_cast<std::uint32_t>(c.b), 0,
                                   static_cast<std::uint32_t>(c.c), static_cast<std::uint32_t>(c.d), 0,
                                   0, 0, 0x40000000};
  for (int k = 0; k < 9; ++k)
    for (int b = 0; b < 4; ++b) movie[at + 4 + 40 + 4 * k + b] = static_cast<std::uint8_t>(matrix[k] >> (24 - 8 * b));
  std::ofstream(dir_ / "shown.mp4", std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  if (*c.probed) {
    ASSERT_NE(Capture("ffprobe -v error -select_streams v:0 -show_streams " + In("shown.mp4")).find(c.probed),
              std::string::npos);
  }
  const Frames out = Run("shown.mp4", "--silence");
  ASSERT_EQ(status_, 0) << errors_;
  const std::string line = errors_.substr(0, errors_.find('\n'));
  if (*c.said) {
    EXPECT_NE(line.find(std::string("320 x 240 ") + c.said + " at"), std::string::npos) << line;
  } else {
    EXPECT_NE(line.find("320 x 240 at"), std::string::npos) << line;
  }
  // The middle of each quarter of the screen (lines 40 and 120, samples 54
  // and 162): white in the expected one only.
  for (const bool top : {true, false}) {
    for (const bool right : {false, true}) {
      const int sample = out.Sample(2, top ? 40 : 120, right ? 162 : 54);
      const bool white = top == c.top && right == c.right;
      EXPECT_EQ(sample, white ? 15 : 0) << (top ? "top " : "bottom ") << (right ? "right" : "left");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, DisplayMatrixTest,
    testing::Values(
        MatrixCase{"None", 0x10000, 0, 0, 0x10000, true, true, "", ""},
        // (x, y) to (-y, x): a quarter turn clockwise, the top row becomes
        // the right column.
        MatrixCase{"QuarterTurn", 0, 0x10000, -0x10000, 0, false, true, "turned 90 degrees", "rotation=-90"},
        MatrixCase{"HalfTurn", -0x10000, 0, 0, -0x10000, false, false, "turned 180 degrees", "rotation=-180"},
        MatrixCase{"QuarterTurnBack", 0, -0x10000, 0x10000, 0, true, false, "turned 270 degrees", "rotation=90"},
        // (x, y) to (-x, y): left and right swapped.
        MatrixCase{"Mirror", -0x10000, 0, 0, 0x10000, true, false, "mirrored", ""},
        // (x, y) to (x, -y): upside down, as a half turn then a mirror.
        MatrixCase{"UpsideDown", 0x10000, 0, 0, -0x10000, false, true, "turned 180 degrees and mirrored", ""},
        // (x, y) to (y, x): the picture's diagonal stays, the top-right
        // quarter goes to the bottom left.
        MatrixCase{"Transposed", 0, 0x10000, 0x10000, 0, false, false, "turned 90 degrees and mirrored", ""}),
    [](const testing::TestParamInfo<MatrixCase>& info) { return std::string(info.param.name); });

// --- Without sound -------------------------------------------------------------

TEST_F(ConvertTest, AMovieWithoutSoundNeedsSilence) {
  ASSERT_TRUE(Make("-f lavfi -i color=gray:s=320x240:r=25 -t 1 -c:v libx264 " + In("mute.mp4")));
  Run("mute.mp4");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(errors_.find("has no sound stream; --silence gives it silent tracks"), std::string::npos) << errors_;
  EXPECT_FALSE(fs::exists(dir_ / "out" / "QMT Track 01.wav"));
  const Frames out = Run("mute.mp4", "--silence --sound s16-mono");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(out.count(), 9u);
  for (std::uint8_t b : out.Sound()) ASSERT_EQ(b, 0);
}

}  // namespace

namespace {

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The data of picture chunk k ('00dc') of an AVI file, found by walking the
// chunks of its 'movi' list; false when there is none.
bool FindPictureChunk(const Bytes& movie, int k, std::size_t& data, std::uint32_t& size) {
  std::size_t at = 12;
  while (at + 12 <= movie.size() && !(std::string(movie.begin() + at, movie.begin() + at + 4) == "LIST" &&
                                      std::string(movie.begin() + at + 8, movie.begin() + at + 12) == "movi"))
    at += 8 + Le32(movie, at + 4) + (Le32(movie, at + 4) & 1);
  if (at + 12 > movie.size()) return false;
  const std::size_t end = std::min<std::size_t>(movie.size(), at + 8 + Le32(movie, at + 4));
  int seen = 0;
  for (at += 12; at + 8 <= end; at += 8 + Le32(movie, at + 4) + (Le32(movie, at + 4) & 1)) {
    if (std::string(movie.begin() + at, movie.begin() + at + 4) == "00dc" && seen++ == k) {
      data = at + 8;
      size = Le32(movie, at + 4);
      return size > 0 && data + size <= movie.size();
    }
  }
  return false;
}

// One spoilt picture in a movie to convert costs the frame that shows it,
// counted; every other record is the unspoilt movie's.
TEST_F(ConvertTest, ASpoiltPictureCostsOnlyItsFrame) {
  if (!Have("mjpeg")) GTEST_SKIP() << "no mjpeg encoder";
  ASSERT_TRUE(Make("-f lavfi -i testsrc2=size=320x240:rate=9 -f lavfi -i sine=sample_rate=44100 -t 2 "
                   "-c:v mjpeg -q:v 3 -c:a pcm_s16le " + In("good.avi")));
  Bytes movie = ReadFile(dir_ / "good.avi");
  std::size_t data = 0;
  std::uint32_t size = 0;
  ASSERT_TRUE(FindPictureChunk(movie, 5, data, size));
  std::fill(movie.begin() + static_cast<std::ptrdiff_t>(data),
            movie.begin() + static_cast<std::ptrdiff_t>(data + size), 0);
  std::ofstream(dir_ / "bad.avi", std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  const Frames good = Run("good.avi");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(good.count(), 18u);
  const Frames bad = Run("bad.avi");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NE(errors_.find("1 of 18 frames were skipped (1 without a picture, 0 without sound)"), std::string::npos)
      << errors_;
  ASSERT_EQ(bad.count(), 17u);
  for (std::size_t f = 0; f < 17; ++f) {
    const std::size_t from = f < 5 ? f : f + 1;
    EXPECT_TRUE(std::equal(bad.record(f), bad.record(f) + kRecord, good.record(from))) << "frame " << f;
  }
}

// Ten AAC packets overwritten in the middle of an MP4: the frames whose time
// their sound spans are written all the same, with silence where it was, and
// counted; the pictures and the sound elsewhere are the unspoilt movie's.
TEST_F(ConvertTest, DamagedSoundIsSilenceAndCounted) {
  ASSERT_TRUE(Make("-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
                   "-t 3 -c:v libx264 -c:a aac " + In("good.mp4")));
  double video_start = 0;
  ASSERT_EQ(std::sscanf(Capture("ffprobe -v error -select_streams v:0 -show_entries stream=start_time "
                                "-of csv=p=0 " + In("good.mp4")).c_str(), "%lf", &video_start), 1);
  std::istringstream list(Capture("ffprobe -v error -select_streams a:0 -show_entries "
                                  "packet=pts_time,duration_time,size,pos -of csv=p=0 " + In("good.mp4")));
  struct Packet {
    double time, duration;
    long long size, pos;
  };
  std::vector<Packet> packets;
  for (std::string row; std::getline(list, row);) {
    Packet p{};
    if (std::sscanf(row.c_str(), "%lf,%lf,%lld,%lld", &p.time, &p.duration, &p.size, &p.pos) == 4) packets.push_back(p);
  }
  ASSERT_GT(packets.size(), 100u);
  Bytes movie = ReadFile(dir_ / "good.mp4");
  for (std::size_t k = 60; k < 70; ++k)
    std::fill(movie.begin() + packets[k].pos, movie.begin() + packets[k].pos + packets[k].size, 0xFF);
  std::ofstream(dir_ / "bad.mp4", std::ios::binary)
      .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  // The damaged stretch, in seconds from the first picture, and the frames
  // (each a ninth of a second) it touches.
  const double from = packets[60].time - video_start;
  const double to = packets[69].time + packets[69].duration - video_start;
  const long long first = static_cast<long long>(std::floor(9 * from));
  const long long end = static_cast<long long>(std::ceil(9 * to));

  // At the movie's own level: levelled, the silence would move the gain of
  // the sound after it.
  const Frames good = Run("good.mp4", "--level off");
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_EQ(good.count(), 27u);
  const Frames bad = Run("bad.mp4", "--level off");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NE(errors_.find("the sound of " + std::to_string(end - first) + " of 27 frames could not be decoded"),
            std::string::npos)
      << errors_;
  EXPECT_EQ(errors_.find("skipped"), std::string::npos) << errors_;
  ASSERT_EQ(bad.count(), 27u);
  const Bytes good_sound = good.Sound(), bad_sound = bad.Sound();
  for (std::size_t f = 0; f < 27; ++f) {
    // Picture: every byte of the record but its sound bytes (every tenth).
    for (std::size_t b = 0; b < kRecord; ++b) {
      if (b % 10 == 9) continue;
      ASSERT_EQ(bad.record(f)[b], good.record(f)[b]) << "frame " << f << " byte " << b;
    }
    // Sound: the good movie's before the stretch, and after it once the
    // decoder's overlap with the lost packets (one packet) has passed.
    if (static_cast<long long>(f) < first || static_cast<long long>(f) > end) {
      for (std::size_t k = 1960 * f; k < 1960 * (f + 1); ++k)
        ASSERT_EQ(bad_sound[k], good_sound[k]) << "frame " << f << " sound byte " << k;
    }
  }
  // Within the stretch, silence (a few samples' margin for the resampler,
  // whose last tiny values the 8-bit dither turns into steps of one).
  for (long long n = std::llround(from * 8820) + 32; n < std::llround(to * 8820) - 32; ++n)
    for (int c = 0; c < 2; ++c) ASSERT_EQ(bad_sound[2 * n + c], 0x80) << "sample " << n;
}

// A movie already prepared for the player, sent through the conversion by
// an option, gives exactly the tracks the prepared path gives: at 9 frames
// a second frame i is picture i, and 8,820 Hz 8-bit stereo sound is taken
// sample for sample (a prepared movie's sound is not levelled unless asked,
// and it lies on the 8-bit steps, so nothing is rounded and nothing
// dithered).
TEST_F(ConvertTest, APreparedMovieConvertsToThePreparedTracks) {
  ASSERT_TRUE(Make("-f lavfi -i testsrc2=size=432x160:rate=9 -f lavfi -i sine=sample_rate=8820 -t 5 "
                   "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 2 -ar 8820 " + In("prepared.avi")));
  const Frames prepared = Run("prepared.avi");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_, "");
  ASSERT_EQ(prepared.count(), 45u);
  // The converting steps' options do not have it converted.
  const Frames asked = Run("prepared.avi", "--level on --bars cut --deinterlace auto");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(errors_, "");
  EXPECT_TRUE(asked.track == prepared.track);
  const Frames converted = Run("prepared.avi", "--fit pad");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NE(errors_.find("kestrix: converting pictures"), std::string::npos) << errors_;
  EXPECT_EQ(errors_.find("levelled"), std::string::npos) << errors_;
  EXPECT_TRUE(converted.track == prepared.track);
  // Asked for, it is levelled.
  const Frames levelled = Run("prepared.avi", "--fit pad --level on");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_NE(errors_.find("levelled"), std::string::npos) << errors_;
}

}  // namespace
