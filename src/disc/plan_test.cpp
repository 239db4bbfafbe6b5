/*
 * Tests PlanDiscSet's refusals, ParseDiscSize and the plan-folder helpers on real files written
 * into a fresh TempFolder. The WAV inputs come from WavFile, so they are laid out independently of
 * the header code under test. Each test reads only the returned DiscSet or Status, never printed
 * output.
 */
#include "disc/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/test_files.h"
#include "platform/file_names.h"

namespace disc {
namespace {

using testing::TempFolder;
using testing::WavFile;

struct ForeignCase {
  const char* name;
  // The whole file, header and samples, as WavFile built it.
  testing::Bytes bytes;
  const char* says;  // what the refusal says of it
};

// WAV files that are not kestrix's tracks: none is planned, each is named
// with what it is, and no advice on frames per track (which is about
// kestrix's tracks) is given.
TEST(PlanDiscSet, RefusesWavFilesThatAreNotTracks) {
  // The first four differ from CD audio in channels, rate or bits. The last two are CD audio in
  // format but hold silence or a square wave instead of frame records.
  const std::vector<ForeignCase> cases = {
      {"music.wav", WavFile(1, 22050, 16, 5), "is not CD audio (1 channel, 22050 Hz, 16 bits"},
      {"mono.wav", WavFile(1, 44100, 16, 5), "is not CD audio (1 channel, 44100 Hz, 16 bits"},
      {"dat.wav", WavFile(2, 48000, 16, 5), "is not CD audio (2 channels, 48000 Hz, 16 bits"},
      {"eight.wav", WavFile(2, 44100, 8, 5), "is not CD audio (2 channels, 44100 Hz, 8 bits"},
      {"silence.wav", WavFile(2, 44100, 16, 5, true), "holds no frame record"},
      {"loud.wav", WavFile(2, 44100, 16, 5), "holds no frame record"},
  };
  for (const ForeignCase& c : cases) {
    // A fresh folder for each case keeps the files of one case from meeting the next.
    TempFolder folder;
    const std::string path = folder.Write(c.name, c.bytes);
    const DiscSet set = PlanDiscSet({path}, DiscSize{}, "");
    EXPECT_EQ(set.outcome, PlanOutcome::kRefused) << c.name;
    EXPECT_FALSE(set.ok()) << c.name;
    ASSERT_EQ(set.errors.size(), 1u) << c.name;
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the quoted path and the expected words.
    EXPECT_EQ(set.errors[0].rfind("'" + path + "' " + c.says, 0), 0u) << set.errors[0];
    EXPECT_EQ(set.errors[0].find("frames a track"), std::string::npos) << set.errors[0];
    // A refused set holds no discs, so nothing would be written for it.
    EXPECT_TRUE(set.plan.discs.empty()) << c.name;
  }
}

TEST(PlanDiscSet, NamesEveryForeignFileInOrder) {
  TempFolder folder;
  // The names sort the other way round from the argument order, so the test shows that messages
  // follow the arguments rather than the names.
  const std::string a = folder.Write("b music.wav", WavFile(1, 22050, 16, 5));
  const std::string b = folder.Write("a silence.wav", WavFile(2, 44100, 16, 5, true));
  const DiscSet set = PlanDiscSet({a, b}, DiscSize{}, "");
  EXPECT_EQ(set.outcome, PlanOutcome::kRefused);
  ASSERT_EQ(set.errors.size(), 2u);
  EXPECT_EQ(set.errors[0].rfind("'" + a + "' is not CD audio", 0), 0u) << set.errors[0];
  EXPECT_EQ(set.errors[1].rfind("'" + b + "' holds no frame record", 0), 0u) << set.errors[1];
}

// A file that cannot be read, or is not a WAV file, stops the planning
// there: it alone is named.
TEST(PlanDiscSet, StopsAtAFileThatIsNotAWavTrack) {
  TempFolder folder;
  const std::string music = folder.Write("music.wav", WavFile(1, 22050, 16, 5));
  const std::string notes = folder.Write("notes.txt", {'n', 'o', 't', 'e', 's', '\n'});
  const std::string missing = folder.Path("missing.wav");
  // notes comes first, so music (which would be refused) is never measured and only one message
  // appears.
  DiscSet set = PlanDiscSet({notes, music}, DiscSize{}, "");
  EXPECT_EQ(set.outcome, PlanOutcome::kUnreadable);
  ASSERT_EQ(set.errors.size(), 1u);
  EXPECT_EQ(set.errors[0].rfind("'" + notes + "' is not a WAV track", 0), 0u) << set.errors[0];
  set = PlanDiscSet({missing, music}, DiscSize{}, "");
  EXPECT_EQ(set.outcome, PlanOutcome::kUnreadable);
  ASSERT_EQ(set.errors.size(), 1u);
  // A missing file fails at opening, before any header is read.
  EXPECT_EQ(set.errors[0].rfind("cannot read '" + missing + "'", 0), 0u) << set.errors[0];
}

TEST(ParseDiscSize, KeepsTheTextAsGiven) {
  const std::optional<DiscSize> s = ParseDiscSize("74.5");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->minutes, 74.5);
  EXPECT_EQ(s->text, "74.5");
  // Empty text, zero, negative numbers and a trailing unit are all rejected.
  for (const char* bad : {"", "0", "-3", "80min", "abc"}) EXPECT_FALSE(ParseDiscSize(bad)) << bad;
  EXPECT_EQ(DiscSize{}.minutes, 80);
  EXPECT_EQ(DiscSize{}.text, "80");
}

TEST(PlanFolder, IsMadeWithItsParentsAndAFileIsRefused) {
  TempFolder folder;
  // Two levels of parents are missing, so this also checks that MakePlanFolder creates
  // intermediate folders.
  const std::string nested = folder.Path("a/b/plans");
  EXPECT_TRUE(CheckPlanFolder(nested).ok);
  ASSERT_TRUE(MakePlanFolder(nested).ok);
  EXPECT_TRUE(std::filesystem::is_directory(platform::PathOf(nested)));
  const std::string file = folder.Write("file", {'x'});
  const Status s = CheckPlanFolder(file);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.message, "cannot write the disc plans into '" + file + "': it is not a folder");
  // Making a folder where a file stands must fail as well.
  EXPECT_FALSE(MakePlanFolder(file).ok);
}

}  // namespace
}  // namespace disc
