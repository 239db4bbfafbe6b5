// Files whose names hold letters outside any ANSI code page.
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// 映画 Café.avi
const std::string kName = "\xE6\x98\xA0\xE7\x94\xBB Caf\xC3\xA9.avi";

TEST(FileNames, AFileIsWrittenFoundMeasuredAndRemovedByItsUtf8Name) {
  // The temporary folder goes through NameOf and back through PathOf, so both conversions act on a
  // real path.
  const std::string dir = platform::NameOf(std::filesystem::temp_directory_path());
  const std::string path = platform::NameOf(platform::PathOf(dir) / platform::PathOf(kName));
  std::FILE* f = platform::OpenFile(path, "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fputs("12345", f);
  std::fclose(f);

  // The expected 5 is the number of bytes fputs wrote. An empty optional would not compare equal
  // to it.
  EXPECT_EQ(platform::FileSize(path), 5u);
  bool listed = false;
  // The name must also come back from the system's own listing, not only work for opening.
  for (const auto& entry : std::filesystem::directory_iterator(platform::PathOf(dir)))
    listed = listed || platform::NameOf(entry.path().filename()) == kName;
  EXPECT_TRUE(listed) << "the folder's listing gives the name back as it was written";
  f = platform::OpenFile(path, "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  // After removal, both the size lookup and opening for reading must fail.
  EXPECT_EQ(platform::RemoveFile(path), 0);
  EXPECT_FALSE(platform::FileSize(path).has_value());
  EXPECT_EQ(platform::OpenFile(path, "rb"), nullptr);
}

// The temporary folder exists but is a directory, so it has no size.
TEST(FileNames, AFolderHasNoFileSize) {
  EXPECT_FALSE(platform::FileSize(platform::NameOf(std::filesystem::temp_directory_path())).has_value());
}

}  // namespace
