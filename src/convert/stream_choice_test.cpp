/*
 * Checks stream choice with table-driven cases. Builder functions make StreamMarks carrying one
 * mark each. Each row gives the streams, the language and number asked (empty and 0 for none) and
 * the expected index, and the case's text is printed when it fails. The language rows show that
 * SameLanguage matches two-letter and both three-letter forms (fr with fre, fre with fra, deu with
 * ger). Plain tests cover ChoosePicture and the exact text of StreamsOnOffer.
 */
#include "convert/stream_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace convert {
namespace {

// An unmarked stream; Commentary, Described and Forced each add one mark to it, so a row reads as
// its list of streams.
StreamMarks Sound(const char* language, bool is_default = false) {
  StreamMarks s;
  s.language = language;
  s.is_default = is_default;
  return s;
}
StreamMarks Commentary(const char* language, bool is_default = false) {
  StreamMarks s = Sound(language, is_default);
  s.commentary = true;
  return s;
}
StreamMarks Described(const char* language, bool is_default = false) {
  StreamMarks s = Sound(language, is_default);
  s.visually_impaired = true;
  return s;
}

// One row of the sound table; `number` 0 and an empty `language` mean nothing was asked.
struct ChoiceCase {
  const char* what;
  std::vector<StreamMarks> streams;
  const char* language;
  int number;
  int chosen;  // index, -1 for none
};

class ChooseSoundTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseSoundTest, Chooses) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(ChooseSound(c.streams, c.language, c.number), c.chosen) << c.what;
}

// "its main stream before its description" expects 2, not 1, because the main-stream passes skip
// the described stream even though it is earlier. "only special streams" finds nothing in the main
// passes, and the default pass gives 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseSoundTest,
    testing::Values(
        ChoiceCase{"the first without marks", {Sound("eng"), Sound("fre")}, "", 0, 0},
        ChoiceCase{"the default-marked one", {Sound("fre"), Sound("eng", true)}, "", 0, 1},
        ChoiceCase{"a commentary marked default passed over",
                   {Commentary("fre", true), Sound("eng", true)}, "", 0, 1},
        ChoiceCase{"commentary first, no default", {Commentary("eng"), Sound("eng")}, "", 0, 1},
        ChoiceCase{"audio description passed over", {Described("eng", true), Sound("eng")}, "", 0, 1},
        ChoiceCase{"only special streams: the default of them",
                   {Commentary("eng"), Described("eng", true)}, "", 0, 1},
        ChoiceCase{"language, two letters", {Sound("eng", true), Sound("fre")}, "fr", 0, 1},
        ChoiceCase{"language, B form", {Sound("eng", true), Sound("fra")}, "fre", 0, 1},
        ChoiceCase{"language, T form", {Sound("eng", true), Sound("ger")}, "deu", 0, 1},
        ChoiceCase{"language: its main stream before its description",
                   {Sound("eng", true), Described("fre"), Sound("fre")}, "fr", 0, 2},
        ChoiceCase{"language: its default among several",
                   {Sound("fre"), Sound("fre", true)}, "fra", 0, 1},
        ChoiceCase{"language: only a commentary in it", {Sound("eng", true), Commentary("fre")}, "fr", 0, 1},
        ChoiceCase{"language missing", {Sound("eng", true), Sound("fre")}, "de", 0, -1},
        ChoiceCase{"language of a stream that states none", {Sound("")}, "en", 0, -1},
        ChoiceCase{"number", {Sound("eng", true), Sound("fre")}, "", 2, 1},
        ChoiceCase{"number of a commentary", {Sound("eng", true), Commentary("eng")}, "", 2, 1},
        ChoiceCase{"number past the last", {Sound("eng"), Sound("fre")}, "", 3, -1},
        ChoiceCase{"no sound", {}, "", 0, -1}));

StreamMarks Forced(const char* language, bool is_default = false) {
  StreamMarks s = Sound(language, is_default);
  s.forced = true;
  return s;
}

struct SubtitleCase {
  const char* what;
  std::vector<StreamMarks> streams;
  const char* language;
  int number;
  const char* sound_language;
  int chosen;  // index, -1 for none
};

class ChooseSubtitlesTest : public testing::TestWithParam<SubtitleCase> {};

TEST_P(ChooseSubtitlesTest, Chooses) {
  const SubtitleCase& c = GetParam();
  EXPECT_EQ(ChooseSubtitles(c.streams, c.language, c.number, c.sound_language), c.chosen) << c.what;
}

// "forced in the sound's language" expects 2: "en" matches "eng", so the earlier French forced
// stream is passed over. "full subtitles are not shown unasked" gives -1 despite a default-marked
// stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseSubtitlesTest,
    testing::Values(
        SubtitleCase{"full subtitles are not shown unasked", {Sound("eng", true), Sound("fre")}, "", 0, "eng", -1},
        SubtitleCase{"forced in the sound's language", {Sound("eng"), Forced("fre"), Forced("eng")}, "", 0, "en", 2},
        SubtitleCase{"forced in another language only", {Forced("fre")}, "", 0, "eng", -1},
        SubtitleCase{"forced, the sound states no language", {Sound("eng"), Forced("ger")}, "", 0, "", 1},
        SubtitleCase{"language: the full stream before the forced", {Forced("fre"), Sound("fra")}, "fr", 0, "eng", 1},
        SubtitleCase{"language: only a forced one", {Sound("eng"), Forced("fre")}, "fre", 0, "eng", 1},
        SubtitleCase{"language missing", {Sound("eng"), Sound("fre")}, "ger", 0, "eng", -1},
        SubtitleCase{"number, even of a forced stream", {Sound("eng"), Forced("eng")}, "", 2, "fre", 1},
        SubtitleCase{"number past the last", {Sound("eng")}, "", 2, "eng", -1},
        SubtitleCase{"no subtitles", {}, "", 0, "eng", -1}));

// Covers all three outcomes: empty gives -1, no default gives the first, and a default-marked
// stream wins even when it comes later.
TEST(ChoosePicture, TheDefaultElseTheFirst) {
  EXPECT_EQ(ChoosePicture({}), -1);
  EXPECT_EQ(ChoosePicture(std::vector<StreamMarks>{Sound(""), Sound("")}), 0);
  EXPECT_EQ(ChoosePicture(std::vector<StreamMarks>{Sound(""), Sound("", true)}), 1);
}

// Pins the separators exactly: ", " between streams, a space before the language, marks in
// parentheses, and "no language" for an empty language.
TEST(StreamsOnOffer, ListsNumbersLanguagesAndMarks) {
  const std::vector<StreamMarks> streams = {Commentary("fre"), Sound("eng", true), Described(""),
                                            Sound("ger"), Forced("eng")};
  EXPECT_EQ(StreamsOnOffer(streams),
            "1 fre (commentary), 2 eng (default), 3 no language (audio description), 4 ger, 5 eng (forced)");
}

}  // namespace
}  // namespace convert
