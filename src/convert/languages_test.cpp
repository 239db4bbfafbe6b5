/*
 * Tests the language helpers. A parameterised suite checks that each listed pair of spellings
 * matches in both orders. A plain test checks that distinct languages, and empty codes, do not
 * match. A third test accepts and rejects code shapes.
 */
#include "convert/languages.h"

#include <gtest/gtest.h>

namespace convert {
namespace {

// Each row: ways of writing one language, from ISO 639-1 and ISO 639-2's
// B and T columns; every pair in a row matches.
struct SameCase {
  const char* a;
  const char* b;
};

class SameLanguageTest : public testing::TestWithParam<SameCase> {};

TEST_P(SameLanguageTest, Matches) {
  EXPECT_TRUE(SameLanguage(GetParam().a, GetParam().b)) << GetParam().a << " " << GetParam().b;
  // Checked both ways round, because SameLanguage canonicalises each side separately.
  EXPECT_TRUE(SameLanguage(GetParam().b, GetParam().a)) << GetParam().b << " " << GetParam().a;
}

INSTANTIATE_TEST_SUITE_P(Forms, SameLanguageTest,
                         testing::Values(SameCase{"fr", "fre"}, SameCase{"fr", "fra"}, SameCase{"fre", "fra"},
                                         SameCase{"de", "ger"}, SameCase{"de", "deu"}, SameCase{"ger", "deu"},
                                         SameCase{"zh", "chi"}, SameCase{"chi", "zho"}, SameCase{"cs", "cze"},
                                         SameCase{"nl", "dut"}, SameCase{"sq", "alb"}, SameCase{"cy", "wel"},
                                         SameCase{"bo", "tib"}, SameCase{"ro", "rum"}, SameCase{"fa", "per"},
                                         SameCase{"en", "eng"}, SameCase{"es", "spa"}, SameCase{"ja", "jpn"},
                                         SameCase{"EN", "eng"}, SameCase{"Fre", "FR"}, SameCase{"en-US", "eng"},
                                         SameCase{"pt_BR", "por"}, SameCase{"eng", "eng"}));

TEST(SameLanguage, DifferentLanguagesDoNotMatch) {
  // Near misses: "slo" is Slovak's bibliographic code, so it maps to "slk" and differs from "slv";
  // "no" maps to "nor", not "nob"; "mac" and "may" map to "mkd" and "msa"; "und" is in no table.
  const char* other[][2] = {{"fr", "eng"},  {"fre", "deu"}, {"de", "dan"}, {"sk", "slv"},
                            {"sl", "slo"},  {"no", "nob"},  {"", ""},      {"eng", ""},
                            {"und", "eng"}, {"mac", "may"}};
  for (const auto& pair : other) EXPECT_FALSE(SameLanguage(pair[0], pair[1])) << pair[0] << " " << pair[1];
}

TEST(LooksLikeLanguage, TwoOrThreeLettersAndARegion) {
  for (const char* yes : {"fr", "fre", "EN", "en-US", "pt_BR"}) EXPECT_TRUE(LooksLikeLanguage(yes)) << yes;
  // "e1" fails on the digit, "en-" on its empty region, "-en" on its empty bare part.
  for (const char* no : {"", "f", "fren", "french", "1", "e1", "en-", "-en"}) EXPECT_FALSE(LooksLikeLanguage(no)) << no;
}

}  // namespace
}  // namespace convert
