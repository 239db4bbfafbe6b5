// Where a run from Explorer puts the tracks, and how a track's path is
// written in a folder.
#include <gtest/gtest.h>

#include "driver/track_folder.h"
#include "driver/track_loop.h"

namespace {

// One movie path and the tracks folder expected for it.
struct FolderCase {
  const char* movie;
  const char* folder;
};

// Only the part after the last dot is dropped ("Two.Dots.mkv" gives "Two.Dots tracks"), a name
// without a dot keeps all of it, and the folder part of the path is kept as given, written with
// each platform's own separator.
const FolderCase kFolders[] = {
    {"Holiday.mp4", "Holiday tracks"},
    // 映画 Café.mp4
    {"\xE6\x98\xA0\xE7\x94\xBB Caf\xC3\xA9.mp4", "\xE6\x98\xA0\xE7\x94\xBB Caf\xC3\xA9 tracks"},
#ifdef _WIN32
    {"C:\\Users\\ann\\Videos\\Holiday.mp4", "C:\\Users\\ann\\Videos\\Holiday tracks"},
    {"Z:\\films\\Two.Dots.mkv", "Z:\\films\\Two.Dots tracks"},
    {"films\\no extension", "films\\no extension tracks"},
#else
    {"/home/ann/Videos/Holiday.mp4", "/home/ann/Videos/Holiday tracks"},
    {"films/Two.Dots.mkv", "films/Two.Dots tracks"},
    {"films/no extension", "films/no extension tracks"},
#endif
};

class TracksFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(TracksFolder, IsBesideTheMovieAndNamedAfterIt) {
  EXPECT_EQ(driver::TracksFolderBeside(GetParam().movie), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Movies, TracksFolder, testing::ValuesIn(kFolders));

// An empty folder gives the bare name, a separator is added only where the folder does not already
// end in one, and track 100 takes three digits.
TEST(TrackPath, KeepsTheFoldersOwnSeparator) {
  EXPECT_EQ(driver::TrackPath("", 1), "QMT Track 01.wav");
  EXPECT_EQ(driver::TrackPath("out", 2), "out/QMT Track 02.wav");
  EXPECT_EQ(driver::TrackPath("out/", 3), "out/QMT Track 03.wav");
#ifdef _WIN32
  EXPECT_EQ(driver::TrackPath("C:\\Movies\\Holiday tracks", 4), "C:\\Movies\\Holiday tracks\\QMT Track 04.wav");
  EXPECT_EQ(driver::TrackPath("C:\\Movies\\", 100), "C:\\Movies\\QMT Track 100.wav");
#else
  // A backslash is a letter of a POSIX name.
  EXPECT_EQ(driver::TrackPath("odd\\name", 4), "odd\\name/QMT Track 04.wav");
#endif
}

}  // namespace
