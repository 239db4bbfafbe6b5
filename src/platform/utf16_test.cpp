// UTF-8 and UTF-16 spellings of the same names, from Unicode's encoding
// rules.
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace {

struct Spelling {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

const Spelling kSpellings[] = {
    {"Ascii", "movie.avi", u"movie.avi"},
    {"Latin1", "Caf\xC3\xA9", {0x43, 0x61, 0x66, 0xE9}},
    // 映画 (U+6620 U+753B): three bytes each.
    {"Cjk", "\xE6\x98\xA0\xE7\x94\xBB", {0x6620, 0x753B}},
    // U+1F3AC (clapper board): four bytes, a surrogate pair.
    {"BeyondBmp", "\xF0\x9F\x8E\xAC", {0xD83C, 0xDFAC}},
    // A lone high surrogate, as NTFS allows in a name: its own three bytes.
    {"LoneSurrogate", "a\xED\xA0\xBD" "b", {0x61, 0xD83D, 0x62}},
    {"Empty", "", u""},
};

class Utf16Spelling : public testing::TestWithParam<Spelling> {};

TEST_P(Utf16Spelling, ConvertsBothWays) {
  EXPECT_EQ(platform::Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(platform::Utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Names, Utf16Spelling, testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  // A Latin-1 byte, a cut-off sequence, an overlong '/', a stray continuation byte.
  EXPECT_EQ(platform::Utf8ToUtf16("Caf\xE9"), (std::u16string{0x43, 0x61, 0x66, 0xFFFD}));
  EXPECT_EQ(platform::Utf8ToUtf16("\xE6\x98"), (std::u16string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(platform::Utf8ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(platform::Utf8ToUtf16("\x80" "a"), (std::u16string{0xFFFD, 0x61}));
}

}  // namespace
