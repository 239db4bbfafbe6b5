#include "disc/check.h"

#include <gtest/gtest.h>

#include <string>

#include "disc/test_files.h"

namespace disc {
namespace {

using testing::TempFolder;
using testing::WavFile;

// A WAV file in which no record starts is not whole, and the summary
// names it; an input that cannot be read comes first in the summary.
TEST(CheckTracks, AFileWithoutRecordsIsNotWhole) {
  TempFolder folder;
  const std::string music = folder.Write("music.wav", WavFile(1, 22050, 16, 5));
  const std::string silence = folder.Write("silence.wav", WavFile(2, 44100, 16, 5, true));
  CheckReport report;
  ASSERT_TRUE(CheckTracks({music, silence}, &report).ok);
  EXPECT_TRUE(report.problems.empty());
  EXPECT_EQ(report.frames, 0u);
  EXPECT_EQ(report.without_records, (std::vector<std::string>{music, silence}));
  EXPECT_FALSE(report.all_whole());
  EXPECT_EQ(report.Summary(), "NOT all whole: 0 frames, 0 damaged; no frame record in " + music + ", " + silence);
  ASSERT_FALSE(report.lines.empty());
  EXPECT_EQ(report.lines[0].rfind(music + ": 0 records (no frames), 0 damaged, 0 gaps", 0), 0u) << report.lines[0];
  EXPECT_NE(report.lines[1].find("channels is 1, not 2"), std::string::npos) << report.lines[1];

  const std::string missing = folder.Path("missing.wav");
  ASSERT_TRUE(CheckTracks({missing, music}, &report).ok);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find(missing), std::string::npos) << report.problems[0];
  EXPECT_FALSE(report.all_whole());
  EXPECT_EQ(report.Summary(), "NOT all tracks readable: 0 frames, 0 damaged; no frame record in " + music);
}

}  // namespace
}  // namespace disc
