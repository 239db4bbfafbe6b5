/*
 * Feeds ParseCueSheet whole sheets and checks both the files and tracks it returns and the
 * messages it gives when it refuses a sheet. The first test mixes a byte order mark, CRLF and LF
 * line ends, lower-case commands and commands that are not kept. The second test runs a table of
 * bad sheets and expects each message to name the sheet and the reason.
 */
#include "disc/cue_sheet.h"

#include <gtest/gtest.h>

namespace disc {
namespace {

// INDEX positions are minutes:seconds:frames at 75 frames (sectors) a
// second: 00:02:00 is sector 150, 01:00:74 is 60 x 75 + 74 = 4,574.
TEST(CueSheet, ReadsFilesTracksAndWhereTheyStart) {
  // The first FILE line needs its quotes for the name with a space, while the second FILE line
  // uses a bare name and a lower-case type. INDEX 00 and PREGAP must leave the starts untouched.
  const std::string text =
      "\xEF\xBB\xBFREM GENRE test\r\n"
      "TITLE \"A movie\"\r\n"
      "FILE \"My Disc.bin\" BINARY\r\n"
      "  TRACK 01 AUDIO\r\n"
      "    INDEX 00 00:00:00\r\n"
      "    INDEX 01 00:02:00\r\n"
      "  track 02 audio\r\n"
      "    PREGAP 00:00:10\r\n"
      "    index 01 01:00:74\r\n"
      "FILE other.bin motorola\n"
      "  TRACK 03 AUDIO\n"
      "    INDEX 01 00:00:00\n";
  std::vector<CueFile> files;
  ASSERT_TRUE(ParseCueSheet(text, "x.cue", &files).ok);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "My Disc.bin");
  EXPECT_EQ(files[0].type, CueFileType::kBinary);
  ASSERT_EQ(files[0].tracks.size(), 2u);
  EXPECT_EQ(files[0].tracks[0].number, 1);
  EXPECT_EQ(files[0].tracks[0].start_sector, 150u);
  EXPECT_EQ(files[0].tracks[1].number, 2);
  EXPECT_EQ(files[0].tracks[1].start_sector, 4574u);
  EXPECT_EQ(files[1].name, "other.bin");
  EXPECT_EQ(files[1].type, CueFileType::kMotorola);
  ASSERT_EQ(files[1].tracks.size(), 1u);
  // Track 3 starts at sector 0 of its own file, because positions are counted from each FILE's
  // start.
  EXPECT_EQ(files[1].tracks[0].start_sector, 0u);
}

// Each case fails at a different step: no FILE at all, TRACK or INDEX out of place, seconds or
// frames out of range, and FILE without a type.
TEST(CueSheet, RefusesWhatItCannotPlace) {
  struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"REM nothing\n", "names no file"},
      {"TRACK 01 AUDIO\n", "line 1: TRACK before any FILE"},
      {"FILE \"a.bin\" BINARY\nINDEX 01 00:00:00\n", "line 2: INDEX before any TRACK"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", "line 3: INDEX needs"},
      {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "line 3: INDEX needs"},
      {"FILE a.bin\n", "line 1: FILE needs a name and a type"},
  };
  for (const auto& c : cases) {
    std::vector<CueFile> files;
    const Status s = ParseCueSheet(c.text, "x.cue", &files);
    EXPECT_FALSE(s.ok) << c.text;
    // The label passed in, not a path read from the text, is what names the sheet in the message.
    EXPECT_NE(s.message.find("'x.cue'"), std::string::npos) << s.message;
    EXPECT_NE(s.message.find(c.says), std::string::npos) << s.message;
  }
}

}  // namespace
}  // namespace disc
