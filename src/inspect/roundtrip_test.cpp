// Round trips through kestrix itself: a movie made by ffmpeg goes through
// kestrix into tracks, and kestrix-inspect must give back exactly the sound
// bytes and the picture samples kestrix was given, and a movie that ffmpeg
// reads. Needs the ffmpeg and ffprobe programs; skipped without them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "inspect/mosaic.h"
#include "inspect/test_tracks.h"
#include "inspect/track_set.h"

namespace inspect {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kFrames = 27;  // 3 seconds at 9 frames a second
constexpr int kFramesPerTrack = 10;

// Single quotes keep names with spaces, such as QMT Track 01.wav, as one shell word.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command; its exit status, and its stdout in *out if given.
int Shell(const std::string& command, std::string* out = nullptr) {
  // Output is read to the end before pclose waits for the command. A shell that cannot start, or a
  // command ended by a signal, gives -1.
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
    if (out) out->append(buf, n);
  }
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class RoundTrip : public ::testing::Test {
 protected:
  // Runs once for the suite and makes a 3-second movie with ffmpeg. It exports the movie's
  // pictures and sound as reference files, then runs kestrix on the movie so every test reads the
  // same tracks.
  static void SetUpTestSuite() {
    // Without either program, dir_ stays null, and SetUp turns that into a skip.
    if (Shell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) return;
    char name[] = "/tmp/kestrix-roundtrip-XXXXXX";
    dir_ = new std::string(::mkdtemp(name));
    // The references come from m.avi, the same file kestrix reads: pictures.rgb as packed RGB, and
    // sound.u8 as unsigned 8-bit stereo at 8,820 Hz. At 9 frames a second that is 8,820 × 2 / 9 =
    // 1,960 bytes a frame.
    const std::string make_movie =
        "cd " + Quote(*dir_) +
        " && ffmpeg -v error -f lavfi -i testsrc2=size=432x160:rate=9 -f lavfi -i sine=sample_rate=8820"
        " -t 3 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 2 m.avi"
        " && ffmpeg -v error -i m.avi -f rawvideo -pix_fmt rgb24 pictures.rgb"
        " && ffmpeg -v error -i m.avi -f u8 -ac 2 sound.u8"
        " && " + Quote(KESTRIX_BIN) + " m.avi " + std::to_string(kFramesPerTrack) + " >kestrix.log 2>&1";
    // A failure anywhere in the chain makes every test fail in SetUp rather than skip; kestrix's
    // own messages are in kestrix.log.
    ready_ = Shell(make_movie) == 0;
  }
  static void TearDownTestSuite() {
    if (dir_) fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "ffmpeg or ffprobe not found";
    ASSERT_TRUE(ready_) << "making the movie or running kestrix failed; see " << *dir_;
  }

  static std::vector<std::string> Tracks() {
    std::vector<std::string> t;
    // Ceiling division gives (27 + 9) / 10 = 3 track files.
    for (int i = 1; i <= (kFrames + kFramesPerTrack - 1) / kFramesPerTrack; ++i) {
      char n[32];
      std::snprintf(n, sizeof n, "QMT Track %02d.wav", i);
      t.push_back(*dir_ + "/" + n);
    }
    return t;
  }
  static std::string TrackArgs() {
    std::string s;
    for (const auto& t : Tracks()) s += " " + Quote(t);
    return s;
  }
  static std::string Inspect(const std::string& args) {
    return Quote(INSPECT_BIN) + " " + args;
  }

  static std::string* dir_;
  static bool ready_;
};

// Static members defined out of class; they start null and false so that SetUp can tell whether
// the suite setup ran.
std::string* RoundTrip::dir_ = nullptr;
bool RoundTrip::ready_ = false;

TEST_F(RoundTrip, CheckFindsEveryRecordWhole) {
  std::string out;
  EXPECT_EQ(Shell(Inspect("check" + TrackArgs()), &out), 0) << out;
  EXPECT_NE(out.find("all records whole: 27 frames, 0 damaged"), std::string::npos) << out;
}

TEST_F(RoundTrip, SoundBytesComeBackIdentical) {
  const Bytes want = ReadAll(*dir_ + "/sound.u8");
  // 3 s × 8,820 Hz × 2 channels = 52,920 bytes, which is 27 × 1,960, so the reference holds whole
  // frames only.
  ASSERT_EQ(want.size(), std::size_t{kFrames} * track::kSoundBytes);
  // The WAV written is a 44-byte header followed by the sound bytes, which are compared after the
  // header.
  ASSERT_EQ(Shell(Inspect("sound" + TrackArgs() + " -o " + Quote(*dir_ + "/s.wav"))), 0);
  const Bytes wav = ReadAll(*dir_ + "/s.wav");
  ASSERT_EQ(wav.size(), 44 + want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), wav.begin() + 44));
}

TEST_F(RoundTrip, PictureSamplesAreThoseOfTheMovie) {
  const Bytes pictures = ReadAll(*dir_ + "/pictures.rgb");
  // One picture of kRgbBytes per frame, back to back, so frame f starts at f × kRgbBytes.
  ASSERT_EQ(pictures.size(), std::size_t{kFrames} * kRgbBytes);
  TrackSet set;
  ASSERT_TRUE(set.Open(Tracks()).ok);
  ASSERT_EQ(set.frame_count(), std::uint64_t{kFrames});
  auto record = std::make_unique<track::RecordBytes>();
  auto payload = std::make_unique<track::PicturePayload>();
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_TRUE(set.ReadFrame(f, record.get()).ok);
    ExtractPayload(*record, payload.get());
    // Each frame's payload must equal what testing::ReferencePack builds from that frame's own RGB
    // bytes.
    ASSERT_EQ(*payload, testing::ReferencePack(pictures.data() + f * kRgbBytes)) << "frame " << f;
  }
}

TEST_F(RoundTrip, RebuiltMovieOpensWithEveryFrame) {
  const std::string avi = *dir_ + "/rebuilt.avi";
  ASSERT_EQ(Shell(Inspect("movie" + TrackArgs() + " -o " + Quote(avi))), 0);
  std::string probe;
  // -count_frames makes ffprobe decode the stream and count, so 27 shows every frame can be read,
  // not just that 27 are declared.
  ASSERT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=nb_read_frames,width,height,codec_name -of default=nw=1 " + Quote(avi),
                &probe),
            0);
  EXPECT_NE(probe.find("nb_read_frames=27"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=432"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=160"), std::string::npos) << probe;
  std::string audio;
  ASSERT_EQ(Shell("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels "
                "-of default=nw=1 " + Quote(avi), &audio), 0);
  EXPECT_NE(audio.find("sample_rate=8820"), std::string::npos) << audio;
  EXPECT_NE(audio.find("channels=2"), std::string::npos) << audio;
  // ffmpeg decodes the whole file without complaint, and the sound in it is
  // the movie's sound.
  EXPECT_EQ(Shell("ffmpeg -v error -xerror -i " + Quote(avi) + " -f null - 2>&1", &probe), 0) << probe;
  ASSERT_EQ(Shell("ffmpeg -v error -i " + Quote(avi) + " -f u8 -ac 2 " + Quote(*dir_ + "/back.u8")), 0);
  // The sound decoded from the rebuilt AVI must match the original sound byte for byte.
  EXPECT_EQ(ReadAll(*dir_ + "/back.u8"), ReadAll(*dir_ + "/sound.u8"));
}

// Errors name the file and the reason, fail with a non-zero status, and
// leave no output behind.
TEST_F(RoundTrip, FailuresAreReportedAndLeaveNoOutput) {
  std::string out;
  // An input that cannot be read gives status 2 and a message naming the file and the system's
  // reason.
  EXPECT_EQ(Shell(Inspect("check " + Quote(*dir_ + "/missing.wav") + " 2>&1"), &out), 2);
  EXPECT_NE(out.find("kestrix-inspect: cannot read '" + *dir_ + "/missing.wav': No such file or directory"),
            std::string::npos) << out;
  out.clear();
  const std::string png = *dir_ + "/none.png";
  // Frames are numbered from 0, so 27 is one past the last of the 27 frames.
  EXPECT_EQ(Shell(Inspect("frame" + TrackArgs() + " 27 -o " + Quote(png) + " 2>&1"), &out), 2);
  EXPECT_NE(out.find("there is no frame 27"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(png));
  // An unsupported --format value is refused with status 2.
  EXPECT_EQ(Shell(Inspect("sound" + TrackArgs() + " --format s24 -o x.wav 2>&1"), &out), 2);
  // The output's folder does not exist, so the output cannot be opened.
  EXPECT_EQ(Shell(Inspect("frame" + TrackArgs() + " 3 -o " + Quote(*dir_ + "/no/such/dir.png") + " 2>&1"), &out), 2);
  // None of these failures may leave a name containing .partial- in dir_.
  for (const auto& e : fs::directory_iterator(*dir_)) {
    EXPECT_EQ(e.path().string().find(".partial-"), std::string::npos) << e.path();
  }
}

// A track as a ripper might give it back: 37 bytes missing from the start
// and a damaged index group. check reports it and fails; frames still come.
TEST_F(RoundTrip, RippedTrackWithOffsetAndDamageIsStillRead) {
  Bytes t = ReadAll(Tracks()[0]);
  // Removing the first 37 bytes breaks the WAV header, which check reports as no WAV header, and
  // shifts every record by an odd count.
  t.erase(t.begin(), t.begin() + 37);
  // 604 - 37 + 4 × 19,600 = 78,967 is where frame 4 starts in the cut file, the byte check
  // reports. The flipped byte lies 250 bytes into that record, in what check reports as the index.
  t[604 - 37 + 19600 * 4 + 250] ^= 0xFF;
  const std::string ripped = *dir_ + "/ripped.wav";
  std::ofstream(ripped, std::ios::binary).write(reinterpret_cast<const char*>(t.data()),
                                                 static_cast<std::streamsize>(t.size()));
  std::string out;
  // Status 1: the records are found, but one of them is damaged.
  EXPECT_EQ(Shell(Inspect("check " + Quote(ripped)), &out), 1) << out;
  EXPECT_NE(out.find("10 records"), std::string::npos) << out;
  EXPECT_NE(out.find("damaged: frame 4 at byte 78967: index (1 of 12 groups wrong)"), std::string::npos) << out;
  EXPECT_NE(out.find("no WAV header"), std::string::npos) << out;
  // Frame 9, the last of this track's 10, is still read despite the damaged frame 4.
  EXPECT_EQ(Shell(Inspect("frame " + Quote(ripped) + " 9 -o " + Quote(*dir_ + "/f9.png") + " 2>&1")), 0);
}

// kestrix's tracks burnt (each padded with zeros to whole 2,352-byte
// sectors, back to back after a 150-sector pregap) and read back by a drive
// with a read offset: as a big-endian image 2,000 samples late, whose
// records all cross the track boundaries, and as track files 250 samples
// early. Every record is found whole and the sound comes back identical.
TEST_F(RoundTrip, BurntAndRippedWithAReadOffset) {
  // A 150-sector pregap of zeros, 352,800 bytes.
  Bytes disc(150 * 2352, 0);
  std::vector<std::size_t> starts;
  for (const std::string& t : Tracks()) {
    const Bytes track = ReadAll(t);
    starts.push_back(disc.size());
    // Only the sound data goes on the disc; the 44-byte WAV header is skipped.
    disc.insert(disc.end(), track.begin() + 44, track.end());
    // Zero padding up to a whole number of 2,352-byte sectors; for example, 1,000 bytes becomes
    // 2,352.
    disc.resize((disc.size() + 2351) / 2352 * 2352, 0);
  }
  starts.push_back(disc.size());
  // Gives the disc's bytes from from up to to as a drive reading shift bytes late (early when
  // negative) gives them, with zeros outside the disc.
  auto read = [&](std::size_t from, std::size_t to, long shift) {
    Bytes out;
    for (std::size_t i = from; i < to; ++i) {
      const long at = static_cast<long>(i) + shift;
      out.push_back(at >= 0 && at < static_cast<long>(disc.size()) ? disc[static_cast<std::size_t>(at)] : 0);
    }
    return out;
  };
  auto write = [](const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  // 8,000 bytes late is 2,000 samples of 4 bytes each (16-bit stereo), read across the whole disc,
  // pregap included.
  Bytes image = read(0, disc.size(), 8000);
  // Swapping each byte pair makes the image big-endian, which the sheet declares as MOTOROLA.
  for (std::size_t i = 0; i + 1 < image.size(); i += 2) std::swap(image[i], image[i + 1]);
  write(*dir_ + "/image.bin", image);
  std::string cue = "FILE \"image.bin\" MOTOROLA\n";
  for (std::size_t t = 0; t + 1 < starts.size(); ++t) {
    // Each track's starting sector, written as mm:ss:ff at 75 sectors a second and 4,500 a minute.
    // The first track starts at sector 150, written as 00:02:00.
    const std::size_t f = starts[t] / 2352;
    char line[96];
    std::snprintf(line, sizeof line, "  TRACK %02zu AUDIO\n    INDEX 01 %02zu:%02zu:%02zu\n", t + 1,
                  f / 4500, f / 75 % 60, f % 75);
    cue += line;
  }
  std::ofstream(*dir_ + "/image.cue") << cue;
  std::string ripped;
  for (std::size_t t = 0; t + 1 < starts.size(); ++t) {
    const std::string name = *dir_ + "/rip" + std::to_string(t + 1) + ".raw";
    // Read 1,000 bytes early, each file begins with the last 1,000 bytes before its track (pregap
    // zeros for the first file) and lacks its own last 1,000.
    write(name, read(starts[t], starts[t + 1], -1000));
    ripped += " " + Quote(name);
  }
  struct {
    std::string inputs;
    const char* offset;
  } rips[] = {{Quote(*dir_ + "/image.cue"), "read offset: 2000 samples (8000 bytes) late"},
              {ripped, "read offset: 250 samples (1000 bytes) early"}};
  for (const auto& r : rips) {
    std::string out;
    // check must find the offset from the records alone and still report all 27 frames whole.
    EXPECT_EQ(Shell(Inspect("check " + r.inputs), &out), 0) << out;
    EXPECT_NE(out.find(r.offset), std::string::npos) << out;
    EXPECT_NE(out.find("all records whole: 27 frames, 0 damaged"), std::string::npos) << out;
    const std::string wav = *dir_ + "/rip-sound.wav";
    ASSERT_EQ(Shell(Inspect("sound " + r.inputs + " -o " + Quote(wav))), 0);
    const Bytes sound = ReadAll(wav), want = ReadAll(*dir_ + "/sound.u8");
    // The sound comes back identical after the 44-byte header, whichever way the disc was read.
    ASSERT_EQ(sound.size(), 44 + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), sound.begin() + 44));
  }
}

}  // namespace
}  // namespace inspect
