// Movies whose streams are not as the player's: no picture stream, a sound
// or picture format that cannot be read, pictures no decoder reads, and
// more than one stream of a kind. Each movie is one of the test writer's,
// changed in a few bytes of its headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kestrix_runner.h"

namespace {

using kestrix_run::Bytes;
using kestrix_run::Ended;
using kestrix_run::ExpectWholeTrack;
using kestrix_run::KestrixRun;
using kestrix_run::MovieTracks;
using kestrix_run::Progress;
using kestrix_run::ReadFile;
using kestrix_run::Report;
using kestrix_run::TrackName;
using kestrix_run::WithoutDiscWarnings;
using test_movies::MovieOptions;

constexpr int kFrames = 9;

// Where the n-th (from 0) four-character code `id` starts in the file.
std::size_t Find(const Bytes& b, const char* id, int n) {
  const Bytes pattern(id, id + 4);
  auto at = b.begin();
  for (int k = 0;; ++k) {
    at = std::search(at, b.end(), pattern.begin(), pattern.end());
    if (at == b.end() || k == n) break;
    ++at;
  }
  return static_cast<std::size_t>(at - b.begin());
}

void Put(Bytes& b, std::size_t at, const char* four) { std::memcpy(&b[at], four, 4); }

void Add32(Bytes& b, std::size_t at, std::uint32_t add) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(b[at + k]) << (8 * k);
  v += add;
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The writer's movie: 'hdrl' holds the avih, then the picture stream's strl
// (strh 'vids', strf BITMAPINFOHEADER), then the sound stream's.
Bytes PlainMovie() {
  MovieOptions o;
  o.frames = kFrames;
  return test_movies::WriteMovie(o);
}

// Appends a copy of stream `s`'s strl list to hdrl: a second stream of its
// kind, numbered after the others, whose chunks are not in the movie.
void CopyStreamHeaders(Bytes& b, int s) {
  const std::size_t strl = Find(b, "strl", s) - 8;
  std::uint32_t size = 0;
  for (int k = 0; k < 4; ++k) size |= static_cast<std::uint32_t>(b[strl + 4 + k]) << (8 * k);
  const Bytes copy(b.begin() + static_cast<std::ptrdiff_t>(strl),
                   b.begin() + static_cast<std::ptrdiff_t>(strl + 8 + size + (size & 1)));
  const std::size_t hdrl = Find(b, "hdrl", 0) - 8;
  std::uint32_t hdrl_size = 0;
  for (int k = 0; k < 4; ++k) hdrl_size |= static_cast<std::uint32_t>(b[hdrl + 4 + k]) << (8 * k);
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(hdrl + 8 + hdrl_size), copy.begin(), copy.end());
  const auto added = static_cast<std::uint32_t>(copy.size());
  Add32(b, hdrl + 4, added);
  Add32(b, 4, added);                        // the RIFF size
  Add32(b, Find(b, "avih", 0) + 8 + 24, 1);  // dwStreams
}

using StreamsTest = KestrixRun;

TEST_F(StreamsTest, MovieWithoutPicturesPrintsItsNameAndSoundAndFails) {
  Bytes m = PlainMovie();
  Put(m, Find(m, "strh", 0) + 8, "txts");  // the picture stream becomes text
  WriteBytes(m, "m.avi");
  const Ended e = Run({"m.avi"});
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(e.out,
            "InputFile: m.avi\n\nAudio:\t BitsPerSample\t8\n      \t Channels\t2\n      \t "
            "SampleRate\t8820\n\n");
  EXPECT_EQ(e.err, "kestrix: \"m.avi\" has no picture stream\n");
  EXPECT_TRUE(TrackNames().empty());
}

struct FormatCase {
  const char* name;
  int strf;             // whose format is taken away: 0 pictures, 1 sound
  const char* printed;  // the report as far as it gets
  const char* what;     // the format named in the message
};

class UnreadableFormatTest : public KestrixRun, public testing::WithParamInterface<FormatCase> {};

TEST_P(UnreadableFormatTest, FailsAfterWhatItCouldPrint) {
  Bytes m = PlainMovie();
  Put(m, Find(m, "strf", GetParam().strf), "JUNK");
  WriteBytes(m, "m.avi");
  const Ended e = Run({"m.avi", "3"});
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(e.out, GetParam().printed);
  EXPECT_EQ(e.err, std::string("kestrix: cannot read the ") + GetParam().what +
                       " format of \"m.avi\": the stream holds no data there\n");
  EXPECT_TRUE(TrackNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, UnreadableFormatTest,
    testing::Values(FormatCase{"Sound", 1, "InputFile: m.avi\n\n", "sound"},
                    FormatCase{
                        "Picture", 0,
                        "InputFile: m.avi\n\nAudio:\t BitsPerSample\t8\n      \t Channels\t2\n"
                        "      \t SampleRate\t8820\n\n",
                        "picture"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(StreamsTest, PicturesNoDecoderReadsSkipEveryFrameAndCountThem) {
  Bytes m = PlainMovie();
  Put(m, Find(m, "strf", 0) + 8 + 16, "ZZZZ");  // biCompression: a code no decoder knows
  WriteBytes(m, "m.avi");
  const Ended e = Run({"m.avi", "3"});
  EXPECT_EQ(e.status(), 0) << e.err;
  std::string out = e.out;
  std::string progress;
  for (int f = 1; f <= kFrames; ++f) progress += Progress(f, kFrames);
  EXPECT_EQ(out.substr(0, out.find("\nDone in ")),
            Report("m.avi", 8, 2, 8820, 9, 432, 160, 24) + progress);
  const std::string err = WithoutDiscWarnings(e.err);
  EXPECT_EQ(err.rfind("kestrix: no picture of \"m.avi\" can be shown: ", 0), 0u) << err;
  EXPECT_NE(err.find("; every frame will be skipped\n"), std::string::npos) << err;
  EXPECT_NE(err.find("kestrix: 9 of 9 frames were skipped (9 without a picture, 0 without sound); "
                     "the tracks hold only the others\n"),
            std::string::npos)
      << err;
  ASSERT_EQ(TrackNames().size(), 3u);
  for (int t = 1; t <= 3; ++t) ExpectWholeTrack(dir_ / TrackName(t), 0);
}

TEST_F(StreamsTest, OfTwoStreamsOfAKindTheFirstIsUsed) {
  Bytes m = PlainMovie();
  CopyStreamHeaders(m, 1);  // a second sound stream, empty
  CopyStreamHeaders(m, 0);  // a second picture stream, empty
  WriteBytes(m, "m.avi");
  const Ended e = Run({"m.avi", "3"});
  EXPECT_EQ(e.status(), 0) << e.err;
  EXPECT_EQ(WithoutDiscWarnings(e.err), "");
  EXPECT_EQ(e.out.rfind(Report("m.avi", 8, 2, 8820, 9, 432, 160, 24), 0), 0u) << e.out;
  MovieOptions o;
  o.frames = kFrames;
  const std::vector<Bytes> expected = MovieTracks(o, kFrames, 3, 3);
  ASSERT_EQ(TrackNames().size(), 3u);
  for (int t = 1; t <= 3; ++t) EXPECT_TRUE(ReadFile(dir_ / TrackName(t)) == expected[t - 1]) << t;
}

}  // namespace
