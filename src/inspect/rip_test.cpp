// What a disc gives back: kestrix's tracks laid out as a burner writes them
// (each padded with zeros to whole 2,352-byte sectors, back to back after a
// 150-sector pregap), then read back as a drive with a read offset reads
// them: as ripped track files, as a BIN/CUE image in either byte order, as
// a raw image alone. check, run as a user runs it, must find every record
// whole (a record cut at the very start or end of the disc aside), report
// the offset, and the frames must come back as they went in.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "inspect/test_tracks.h"
#include "inspect/track_set.h"

namespace inspect {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

constexpr std::int64_t kSector = 2352;
constexpr std::int64_t kPregap = 150 * kSector;  // 352,800 bytes
// Records per track: 37, 38 and 36 leave 1,008, 224 and 1,792 bytes of
// padding ((560 + 19,600 k) mod 2,352 is 1,344, 2,128 and 560).
const std::vector<int> kRecords = {37, 38, 36};
constexpr int kFrames = 37 + 38 + 36;

struct Disc {
  Bytes bytes;                      // the whole disc's audio, pregap first
  std::vector<std::int64_t> start;  // where each track starts, and the end
};

Disc Burn() {
  Disc d;
  d.bytes.assign(kPregap, 0);
  int frame = 0;
  for (int k : kRecords) {
    d.start.push_back(static_cast<std::int64_t>(d.bytes.size()));
    d.bytes.insert(d.bytes.end(), 560, 0);
    Bytes r = testing::TestRecords(frame, k);
    frame += k;
    d.bytes.insert(d.bytes.end(), r.begin(), r.end());
    d.bytes.resize((d.bytes.size() + kSector - 1) / kSector * kSector, 0);
  }
  d.start.push_back(static_cast<std::int64_t>(d.bytes.size()));
  return d;
}

// The disc's bytes [from, to) as a drive reading `shift` bytes late (early
// when negative) gives them; outside the disc it reads silence.
Bytes Read(const Disc& d, std::int64_t from, std::int64_t to, std::int64_t shift) {
  Bytes out;
  for (std::int64_t i = from + shift; i < to + shift; ++i) {
    out.push_back(i >= 0 && i < static_cast<std::int64_t>(d.bytes.size()) ? d.bytes[i] : 0);
  }
  return out;
}

void Swap(Bytes& b) {
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
}

std::string Msf(std::int64_t bytes) {
  const std::int64_t f = bytes / kSector;
  char t[64];
  std::snprintf(t, sizeof t, "%02lld:%02lld:%02lld", static_cast<long long>(f / 4500),
                static_cast<long long>(f / 75 % 60), static_cast<long long>(f % 75));
  return t;
}

int Shell(const std::string& command, std::string* out) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum class Form { kTracks, kTaggedTracks, kImage, kImagePerTrack, kRawImage };

struct RipCase {
  const char* name;
  Form form;
  std::int64_t shift;   // bytes, positive late
  bool big_endian;
  int status;           // of check
  std::vector<std::string> lines;  // check's output holds each
};

void PrintTo(const RipCase& c, std::ostream* os) { *os << c.name; }

const RipCase kCases[] = {
    {"TracksAsRipped", Form::kTracks, 0, false, 0, {"read offset: none", "all records whole: 111 frames, 0 damaged"}},
    {"TracksSixSamplesLate", Form::kTracks, 24, false, 0,
     {"read offset: 6 samples (24 bytes) late", "all records whole: 111 frames"}},
    {"TracksThirtySamplesEarly", Form::kTracks, -120, false, 0,
     {"read offset: 30 samples (120 bytes) early", "all records whole: 111 frames"}},
    // 8,000 bytes late: the first file lacks the 560-byte lead-in and the
    // first 7,440 bytes of frame 0; records run on across every boundary.
    {"TracksTwoThousandSamplesLate", Form::kTracks, 8000, false, 1,
     {"read offset: 2000 samples (8000 bytes) late",
      "damaged: frame 0 at byte 44: cut off at the start of the disc by the read offset (the last 12160 of 19600 bytes read)",
      "NOT all whole: 111 frames, 1 damaged"}},
    // 8,000 bytes early: the last file ends 8,000 bytes before the disc
    // does; its 1,792 bytes of padding are gone and 6,208 of the last record.
    {"TracksTwoThousandSamplesEarly", Form::kTracks, -8000, false, 1,
     {"read offset: 2000 samples (8000 bytes) early",
      "cut off at the end of the disc or file (13392 of 19600 bytes read",
      "NOT all whole: 111 frames, 1 damaged"}},
    // A ripper's tags after the data chunk are not taken for samples.
    {"TaggedTracksLate", Form::kTaggedTracks, 480, false, 0,
     {"read offset: 120 samples (480 bytes) late", "all records whole: 111 frames"}},
    {"ImageLittleEndian", Form::kImage, 0, false, 0, {"read offset: none", "all records whole: 111 frames"}},
    {"ImageBigEndianLate", Form::kImage, 24, true, 0,
     {"samples big-endian", "read offset: 6 samples (24 bytes) late", "all records whole: 111 frames"}},
    // 1,000 bytes early: within the last track's 1,792 bytes of padding.
    {"ImageBigEndianEarly", Form::kImage, -1000, true, 0,
     {"read offset: 250 samples (1000 bytes) early", "all records whole: 111 frames"}},
    {"ImagePerTrackBigEndian", Form::kImagePerTrack, 0, true, 0, {"all records whole: 111 frames"}},
    {"ImagePerTrackLittleEndianLate", Form::kImagePerTrack, 3000, false, 0,
     {"read offset: 750 samples (3000 bytes) late", "all records whole: 111 frames"}},
    {"RawImageLittleEndian", Form::kRawImage, 0, false, 0, {"all records whole: 111 frames"}},
    {"RawImageBigEndian", Form::kRawImage, -24, true, 0,
     {"samples big-endian", "all records whole: 111 frames"}},
};

class RipTest : public ::testing::TestWithParam<RipCase> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kestrix-rip-XXXXXX";
    dir_ = ::mkdtemp(name);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, Bytes b, bool big) {
    if (big) Swap(b);
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name) << text;
  }

  // Writes the rip; the inputs to give kestrix-inspect.
  std::vector<std::string> Rip(const RipCase& c) {
    const Disc d = Burn();
    const std::string type = c.big_endian ? "MOTOROLA" : "BINARY";
    std::vector<std::string> inputs;
    switch (c.form) {
      case Form::kTracks:
      case Form::kTaggedTracks:
        for (std::size_t t = 0; t + 1 < d.start.size(); ++t) {
          const std::string name = "rip" + std::to_string(t + 1) + ".wav";
          Bytes data = Read(d, d.start[t], d.start[t + 1], c.shift);
          Bytes file = testing::TrackHeader(static_cast<std::uint32_t>(data.size()));
          file.insert(file.end(), data.begin(), data.end());
          if (c.form == Form::kTaggedTracks) {
            const char tags[] = "LIST\x0e\0\0\0INFOISFT\x02\0\0\0x\0";
            file.insert(file.end(), tags, tags + sizeof tags - 1);
            const std::uint32_t riff = static_cast<std::uint32_t>(file.size() - 8);
            for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
          }
          Write(name, file, false);
          inputs.push_back(dir_ + "/" + name);
        }
        break;
      case Form::kImage: {
        Write("disc.bin", Read(d, 0, d.start.back(), c.shift), c.big_endian);
        std::string cue = "REM written by a test\nFILE \"disc.bin\" " + type + "\n";
        for (std::size_t t = 0; t + 1 < d.start.size(); ++t) {
          cue += "  TRACK 0" + std::to_string(t + 1) + " AUDIO\n";
          if (t == 0) cue += "    INDEX 00 00:00:00\n";
          cue += "    INDEX 01 " + Msf(d.start[t]) + "\n";
        }
        WriteText("disc.cue", cue);
        inputs.push_back(dir_ + "/disc.cue");
        break;
      }
      case Form::kImagePerTrack: {
        std::string cue;
        for (std::size_t t = 0; t + 1 < d.start.size(); ++t) {
          const std::string name = "track" + std::to_string(t + 1) + ".bin";
          Write(name, Read(d, t == 0 ? 0 : d.start[t], d.start[t + 1], c.shift), c.big_endian);
          cue += "FILE \"" + name + "\" " + type + "\r\n  TRACK 0" + std::to_string(t + 1) +
                 " AUDIO\r\n" + (t == 0 ? "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n"
                                        : "    INDEX 01 00:00:00\r\n");
        }
        WriteText("disc.cue", cue);
        inputs.push_back(dir_ + "/disc.cue");
        break;
      }
      case Form::kRawImage:
        Write("disc.bin", Read(d, 0, d.start.back(), c.shift), c.big_endian);
        inputs.push_back(dir_ + "/disc.bin");
        break;
    }
    return inputs;
  }

  std::string dir_;
};

TEST_P(RipTest, CheckFindsEveryRecordAndTheFramesComeBack) {
  const RipCase& c = GetParam();
  const std::vector<std::string> inputs = Rip(c);
  std::string args, out;
  for (const std::string& i : inputs) args += " '" + i + "'";
  EXPECT_EQ(Shell("'" INSPECT_BIN "' check" + args + " 2>&1", &out), c.status) << out;
  for (const std::string& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("gap:"), std::string::npos) << out;

  TrackSet set;
  ASSERT_TRUE(set.Open(inputs).ok);
  ASSERT_EQ(set.frame_count(), std::uint64_t{kFrames});
  track::RecordBytes record;
  track::PicturePayload payload;
  track::SoundBlock sound;
  for (int f = 0; f < kFrames; ++f) {
    if (!set.FrameInfo(f).whole()) continue;  // the record cut at the start or end
    ASSERT_TRUE(set.ReadFrame(f, &record).ok);
    ExtractPayload(record, &payload);
    ExtractSound(record, &sound);
    ASSERT_EQ(payload, testing::TestPayload(f)) << "frame " << f;
    ASSERT_EQ(sound, testing::TestSound(f)) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Rips, RipTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A record cut at the start still gives back what was read of it: the end
// of frame 0's picture, in place.
TEST(RipTestCut, FrameZeroKeepsItsTail) {
  const Disc d = Burn();
  char name[] = "/tmp/kestrix-rip-XXXXXX";
  const std::string dir = ::mkdtemp(name);
  std::vector<std::string> inputs;
  for (std::size_t t = 0; t + 1 < d.start.size(); ++t) {
    const std::string path = dir + "/rip" + std::to_string(t + 1) + ".raw";
    const Bytes data = Read(d, d.start[t], d.start[t + 1], 8000);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    inputs.push_back(path);
  }
  TrackSet set;
  ASSERT_TRUE(set.Open(inputs).ok);
  ASSERT_EQ(set.frame_count(), std::uint64_t{kFrames});
  EXPECT_FALSE(set.FrameInfo(0).whole());
  track::RecordBytes record;
  ASSERT_TRUE(set.ReadFrame(0, &record).ok);
  const Bytes want = testing::TestRecords(0, 1);
  // 7,440 bytes lost (8,000 less the 560-byte lead-in), zero in their place.
  EXPECT_TRUE(std::all_of(record.begin(), record.begin() + 7440, [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(record.begin() + 7440, record.end(), want.begin() + 7440));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace inspect

namespace inspect {
namespace {

// A sheet that names a file that is not there, or cannot be read, is an
// input that cannot be read: status 2 and a line naming it.
TEST(RipTestCue, UnreadableSheetsAreNamed) {
  char name[] = "/tmp/kestrix-rip-XXXXXX";
  const std::string dir = ::mkdtemp(name);
  std::ofstream(dir + "/missing.cue") << "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  std::ofstream(dir + "/bad.cue") << "FILE \"x.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:99:00\n";
  std::ofstream(dir + "/mp3.cue") << "FILE \"x.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  struct {
    const char* cue;
    const char* says;
  } cases[] = {
      {"missing.cue", "cannot read '%/gone.bin': No such file or directory (named in '%/missing.cue')"},
      {"bad.cue", "cannot read the CUE sheet '%/bad.cue': line 3: INDEX needs a number and mm:ss:ff"},
      {"mp3.cue", "the file 'x.mp3' is of type MP3; only BINARY, MOTOROLA and WAVE files are read"},
  };
  for (const auto& c : cases) {
    std::string out, says = c.says;
    for (std::size_t at; (at = says.find('%')) != std::string::npos;) says.replace(at, 1, dir);
    EXPECT_EQ(Shell("'" INSPECT_BIN "' check '" + dir + "/" + c.cue + "' 2>&1", &out), 2) << out;
    EXPECT_NE(out.find("kestrix-inspect: "), std::string::npos) << out;
    EXPECT_NE(out.find(says), std::string::npos) << says << "\n" << out;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace inspect
