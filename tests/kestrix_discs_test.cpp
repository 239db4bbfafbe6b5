// kestrix --discs end to end, over movies the ffmpeg program makes at test
// time with chapters where a test wants them: where the tracks are cut,
// the disc plan as cdrdao reads it, several movies in one set, and a movie
// that fails part way through a list.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/convert_e2e.h"

namespace convert_e2e {
namespace {

// Records of a track file as the track format lays it out: a 44-byte WAV
// header and 560 bytes of lead-in, then 19,600 bytes a record.
std::vector<std::uintmax_t> RecordsOfTracks(const fs::path& dir) {
  std::vector<std::uintmax_t> records;
  for (int t = 1;; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "QMT Track %02d.wav", t);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(dir / name, error);
    if (error) break;
    records.push_back(size < kHeader ? 0 : (size - kHeader) / kRecord);
  }
  return records;
}

int DiscFiles(const fs::path& dir) {
  int n = 0;
  while (fs::exists(dir / ("QMT Disc " + std::to_string(n + 1) + ".toc")) &&
         fs::exists(dir / ("QMT Disc " + std::to_string(n + 1) + ".cue")))
    ++n;
  return n;
}

bool HaveCdrdao() { return Shell("command -v cdrdao >/dev/null") == 0; }

class DiscsTest : public ConvertTest {
 protected:
  // A movie of `seconds` at 9 pictures a second with sound, and chapters
  // starting at `chapters` (seconds).
  void MakeMovie(const std::string& name, double seconds, const std::vector<double>& chapters) {
    std::string chapter_input, chapter_map;
    if (!chapters.empty()) {
      std::ofstream meta(dir_ / (name + ".meta"));
      meta << ";FFMETADATA1\n";
      for (std::size_t k = 0; k < chapters.size(); ++k) {
        const double end = k + 1 < chapters.size() ? chapters[k + 1] : seconds;
        meta << "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" << static_cast<long>(chapters[k] * 1000) << "\nEND="
             << static_cast<long>(end * 1000) << "\ntitle=Chapter " << k + 1 << "\n";
      }
      chapter_input = " -i " + In(name + ".meta");
      chapter_map = " -map 0:v -map 1:a -map_chapters 2";
    }
    ASSERT_TRUE(Make("-f lavfi -i testsrc=size=96x64:rate=9 -f lavfi -i sine=frequency=440:sample_rate=22050" +
                     chapter_input + chapter_map + " -t " + std::to_string(seconds) +
                     " -c:v mpeg4 -q:v 8 -c:a aac -b:a 32k " + In(name)))
        << name;
  }
  // Runs kestrix in a fresh folder out/ with `args`, movies given as ../NAME.
  void RunDiscs(const std::string& args, bool fresh = true) {
    if (fresh) fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    status_ = Shell("cd '" + (dir_ / "out").string() + "' && '" KESTRIX_BINARY "' " + args +
                    " >stdout.txt 2>stderr.txt");
    const Bytes err = ReadFile(dir_ / "out" / "stderr.txt");
    const Bytes out = ReadFile(dir_ / "out" / "stdout.txt");
    errors_.assign(err.begin(), err.end());
    output_.assign(out.begin(), out.end());
  }
  fs::path Out() const { return dir_ / "out"; }
};

// Chapters at 0, 8, 12, 13, 20 and 29.5 s of a 30-second movie: frames 0,
// 72, 108, 117, 180 and 266 (the first frame at or after each, nine a
// second). 108-117 is shorter than 4 s (36 frames) and joins the next;
// 72-108 is exactly 36 and stands; 266-270 is short and the last, and joins
// the one before.
const std::vector<double> kChapters = {0, 8, 12, 13, 20, 29.5};

struct Layout {
  const char* what;
  double seconds;
  std::vector<double> chapters;
  std::string args;  // after the movie
  std::vector<std::uintmax_t> records;
  int discs;
};

TEST_F(DiscsTest, TracksAreCutWhereTheLayoutSays) {
  // --disc-minutes 0.2: 900 sectors less the 150 of the pregap leave 750,
  // and (750 x 2,352 - 560) / 19,600 = 89 whole records a disc. A chapter of
  // 225 frames is cut into three of 75; tracks of 45 and 75 records take 376
  // and 626 sectors, one disc each.
  const std::vector<Layout> layouts = {
      {"short chapters", 30, kChapters, "", {72, 36, 72, 90}, 1},
      {"a chapter longer than a disc", 30, {0, 5}, "--disc-minutes 0.2", {45, 75, 75, 75}, 4},
      {"no chapters: a minute, the short rest joined", 61, {}, "", {549}, 1},
      {"a number overrides the chapters", 30, kChapters, "100", {100, 100, 70}, 1},
  };
  int n = 0;
  for (const Layout& l : layouts) {
    const std::string movie = "m" + std::to_string(++n) + ".mkv";
    MakeMovie(movie, l.seconds, l.chapters);
    RunDiscs("--discs ../" + movie + " " + l.args);
    EXPECT_EQ(status_, 0) << l.what << "\n" << errors_;
    EXPECT_EQ(RecordsOfTracks(Out()), l.records) << l.what << "\n" << errors_;
    EXPECT_EQ(DiscFiles(Out()), l.discs) << l.what << "\n" << output_;
    EXPECT_NE(output_.find("The tracks were read back: all records whole"), std::string::npos) << l.what << "\n"
                                                                                                 << output_;
  }
}

// Two episodes given in this order: the second's tracks go on from the
// first's, and the plan fills discs of 0.6 minutes (2,700 - 150 = 2,550
// sectors) in order: 180 records take 1,501 sectors, 72 take 601, 36 take
// 301 and 90 take 751, so disc 1 holds tracks 1 to 3 (2,403 sectors) and
// the second episode goes on to disc 2 at a track boundary (1,352).
TEST_F(DiscsTest, EpisodesShareOneSetWithTracksNumberedOn) {
  MakeMovie("Episode 2.mkv", 20, {});
  MakeMovie("Episode 10.mkv", 30, kChapters);
  RunDiscs("--discs '../Episode 2.mkv' '../Episode 10.mkv' --disc-minutes 0.6");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(RecordsOfTracks(Out()), (std::vector<std::uintmax_t>{180, 72, 36, 72, 90}));
  EXPECT_EQ(DiscFiles(Out()), 2) << output_;
  EXPECT_NE(output_.find("\"../Episode 2.mkv\": track 1\n"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\"../Episode 10.mkv\": tracks 2 to 5, at its chapters"), std::string::npos) << output_;
  EXPECT_NE(output_.find("2 discs of 0.6 minutes"), std::string::npos) << output_;
  EXPECT_NE(output_.find("all records whole: 450 frames, 0 damaged"), std::string::npos) << output_;
  if (!HaveCdrdao()) GTEST_SKIP() << "cdrdao not found";
  for (const char* plan : {"QMT Disc 1.toc", "QMT Disc 1.cue", "QMT Disc 2.toc", "QMT Disc 2.cue"}) {
    EXPECT_EQ(Shell("cd '" + Out().string() + "' && cdrdao show-toc '" + plan + "' >/dev/null 2>&1"), 0) << plan;
  }
  EXPECT_EQ(Capture("cd '" + Out().string() + "' && cdrdao toc-size 'QMT Disc 1.toc' 2>/dev/null"), "2403\n");
  EXPECT_EQ(Capture("cd '" + Out().string() + "' && cdrdao toc-size 'QMT Disc 1.cue' 2>/dev/null"), "2403\n");
  EXPECT_EQ(Capture("cd '" + Out().string() + "' && cdrdao toc-size 'QMT Disc 2.toc' 2>/dev/null"), "1352\n");
  EXPECT_EQ(Capture("cd '" + Out().string() + "' && cdrdao toc-size 'QMT Disc 2.cue' 2>/dev/null"), "1352\n");
}

// The second of three movies is no movie: the run stops there with status
// 1 and plans nothing; the first movie's track stays and is named.
TEST_F(DiscsTest, AMovieThatFailsStopsTheSetBeforeAnyPlan) {
  MakeMovie("one.mkv", 10, {});
  MakeMovie("three.mkv", 10, {});
  std::ofstream(dir_ / "two.mkv") << "not a movie at all\n";
  RunDiscs("--discs ../one.mkv ../two.mkv ../three.mkv");
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(RecordsOfTracks(Out()), (std::vector<std::uintmax_t>{90}));
  EXPECT_EQ(DiscFiles(Out()), 0);
  EXPECT_FALSE(fs::exists(Out() / "QMT Disc 1.toc"));
  EXPECT_NE(errors_.find("\"../two.mkv\" could not be made into tracks (movie 2 of 3)"), std::string::npos)
      << errors_;
  EXPECT_NE(errors_.find("\"QMT Track 01.wav\""), std::string::npos) << errors_;
}

// A movie prepared for the player is taken as it is: the same track as a
// run without --discs writes, and a plan for it.
TEST_F(DiscsTest, APreparedMovieGivesTheSameTrack) {
  ASSERT_TRUE(Make("-f lavfi -i testsrc=size=432x160:rate=9 -f lavfi -i sine=sample_rate=8820 -t 6 "
                   "-c:v rawvideo -pix_fmt bgr24 -ac 2 -c:a pcm_u8 " + In("prepared.avi")));
  RunDiscs("../prepared.avi");
  ASSERT_EQ(status_, 0) << errors_;
  const Bytes plain = ReadFile(Out() / "QMT Track 01.wav");
  RunDiscs("--discs ../prepared.avi");
  ASSERT_EQ(status_, 0) << errors_;
  EXPECT_EQ(RecordsOfTracks(Out()), (std::vector<std::uintmax_t>{54}));
  EXPECT_TRUE(ReadFile(Out() / "QMT Track 01.wav") == plain);
  EXPECT_EQ(DiscFiles(Out()), 1);
}

// A set planned again onto bigger discs: the plans an earlier run left for
// discs after the new last one stay (they are the user's files) and are
// named, as leftover tracks are.
TEST_F(DiscsTest, PlansLeftByAnEarlierRunAreNamed) {
  MakeMovie("m.mkv", 30, {0, 5});
  RunDiscs("--discs ../m.mkv --disc-minutes 0.2");
  ASSERT_EQ(DiscFiles(Out()), 4) << errors_;
  RunDiscs("--discs ../m.mkv", false);
  EXPECT_EQ(status_, 0) << errors_;
  // Two tracks now; tracks 3 and 4 are still the earlier run's.
  EXPECT_EQ(RecordsOfTracks(Out()), (std::vector<std::uintmax_t>{45, 225, 75, 75}));
  EXPECT_NE(errors_.find("\"QMT Track 03.wav\" to \"QMT Track 04.wav\" are left from an earlier run"),
            std::string::npos)
      << errors_;
  EXPECT_NE(errors_.find("\"QMT Disc 2.toc\" to \"QMT Disc 4.toc\" (and their CUE sheets) are left from an "
                         "earlier run"),
            std::string::npos)
      << errors_;
}

}  // namespace
}  // namespace convert_e2e
