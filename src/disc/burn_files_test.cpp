#include "disc/burn_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace disc {
namespace {

struct PathCase {
  const char* name;
  const char* path;     // from the plan's folder, as the system spells it
  char separator;       // the system's: '/' POSIX, '\\' Windows
  const char* toc;      // the FILE line of the TOC file; empty when refused
  const char* cue;      // the FILE line of the CUE sheet
};

class BurnPathTest : public testing::TestWithParam<PathCase> {};

// cdrdao reads '/' on every system, a CUE sheet on Windows is read with
// Windows' separator; a backslash that separates nothing, a double quote
// or a line break cannot stand in either file.
TEST_P(BurnPathTest, SeparatorsAreWrittenAsTheBurnerReadsThem) {
  const PathCase& c = GetParam();
  const std::string problem = PathProblem(c.path, c.separator);
  if (!*c.toc) {
    EXPECT_NE(problem, "") << c.path;
    return;
  }
  ASSERT_EQ(problem, "") << c.path;
  const std::vector<std::string> tracks = {c.path};
  EXPECT_EQ(TocText(tracks, c.separator), std::string("CD_DA\n\nTRACK AUDIO\nFILE \"") + c.toc + "\" 0\n");
  EXPECT_EQ(CueText(tracks, c.separator),
            std::string("FILE \"") + c.cue + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BurnPathTest,
    testing::Values(
        PathCase{"PosixName", "QMT Track 01.wav", '/', "QMT Track 01.wav", "QMT Track 01.wav"},
        PathCase{"PosixUp", "../QMT Track 01.wav", '/', "../QMT Track 01.wav", "../QMT Track 01.wav"},
        PathCase{"PosixBackslashInAName", "QMT\\Track 01.wav", '/', "", ""},
        PathCase{"WindowsName", "QMT Track 01.wav", '\\', "QMT Track 01.wav", "QMT Track 01.wav"},
        // The plan written with -o into a folder beside the tracks.
        PathCase{"WindowsUp", "..\\QMT Track 01.wav", '\\', "../QMT Track 01.wav", "..\\QMT Track 01.wav"},
        // Given with '/' on Windows, where it separates folders as well.
        PathCase{"WindowsForwardSlash", "tracks/QMT Track 01.wav", '\\', "tracks/QMT Track 01.wav",
                 "tracks\\QMT Track 01.wav"},
        // The tracks on another drive than the plan: no relative path.
        PathCase{"WindowsOtherDrive", "D:\\Movies\\Holiday tracks\\QMT Track 01.wav", '\\',
                 "D:/Movies/Holiday tracks/QMT Track 01.wav", "D:\\Movies\\Holiday tracks\\QMT Track 01.wav"},
        PathCase{"WindowsQuote", "..\\say \"hi\".wav", '\\', "", ""},
        PathCase{"LineBreak", "two\nlines.wav", '/', "", ""},
        PathCase{"WindowsLineBreak", "two\r\nlines.wav", '\\', "", ""}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace disc
