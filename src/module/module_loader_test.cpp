// Finding and loading a module by full path, on every platform.
#include "module/module_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "module/shared_library.h"
#include "platform/file_names.h"

namespace {

// The test module, built beside this test (its file name from the build).
std::string TestModule() {
  // The folder of the running test executable, joined with the module's file name from the build.
  return platform::JoinName(loader::ProgramFolder(), KESTRIX_TEST_MODULE_FILE);
}

// Every file it writes carries the "kestrix_loader_test_" prefix, which SaysWhy uses to decide
// which paths to delete.
std::string TempFile(const std::string& name, const std::string& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("kestrix_loader_test_" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

using Entry = int (*)();

// Confirms the test module is in place, so a failure in a later test does not come from a missing
// file.
TEST(ModuleLoader, TheProgramFolderHoldsThisTest) {
  const std::string dir = loader::ProgramFolder();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
  EXPECT_TRUE(platform::FileSize(TestModule())) << TestModule();
}

TEST(ModuleLoader, LoadsTheFirstGoodCandidateAndFindsItsEntry) {
  const std::string junk = TempFile("junk.mod", "not a library\n");
  // The first path names no file and is skipped silently. The second exists but will not load, so
  // its reason is kept. The third loads, and the test checks that the kept reason does not reach
  // `problem` on success.
  const std::vector<std::string> paths = {junk + ".missing", junk, TestModule()};
  const loader::LoadedModule m = loader::LoadModule(paths, "kestrix_test_entry", "test module");
  ASSERT_TRUE(m.ok()) << m.problem;
  EXPECT_EQ(m.path, TestModule());
  EXPECT_EQ(m.problem, "");
  EXPECT_EQ(reinterpret_cast<Entry>(m.entry)(), 42);
  std::remove(junk.c_str());
}

struct BadCase {
  const char* name;
  // A function rather than a list, so TempFile runs when the case runs, not during static
  // initialisation.
  std::vector<std::string> (*paths)();
  const char* entry;
  bool refuse;          // the caller's check refuses the entry
  const char* reason;   // a piece of the problem text
};

const BadCase kBadCases[] = {
    {"NothingThere", [] { return std::vector<std::string>{"/nonexistent/test.mod"}; }, "kestrix_test_entry",
     false, "the test module cannot be loaded: no such file (looked for /nonexistent/test.mod)"},
    {"NoPathsAtAll", [] { return std::vector<std::string>{}; }, "kestrix_test_entry", false,
     "the test module cannot be loaded: no such file"},
    {"NotALibrary", [] { return std::vector<std::string>{TempFile("text.mod", "text\n")}; },
     "kestrix_test_entry", false, "kestrix_loader_test_text.mod"},
    {"NoEntryPoint", [] { return std::vector<std::string>{TestModule()}; }, "kestrix_other_entry", false,
     "has no entry point kestrix_other_entry"},
    {"EntryRefused", [] { return std::vector<std::string>{TestModule()}; }, "kestrix_test_entry", true,
     "the test module cannot be loaded: refused by the test"},
};

class ModuleLoaderFails : public testing::TestWithParam<BadCase> {};

TEST_P(ModuleLoaderFails, SaysWhy) {
  const BadCase& c = GetParam();
  const std::vector<std::string> paths = c.paths();
  loader::AcceptEntry refuse = [](void*, std::string* why) {
    *why = "refused by the test";
    return false;
  };
  const loader::LoadedModule m =
      loader::LoadModule(paths, c.entry, "test module", c.refuse ? refuse : loader::AcceptEntry{});
  EXPECT_FALSE(m.ok());
  EXPECT_EQ(m.path, "");
  // rfind with position 0 tests for a prefix, so no case here may take the not-enough-memory
  // wording.
  EXPECT_EQ(m.problem.rfind("the test module cannot be loaded: ", 0), 0u) << m.problem;
  EXPECT_NE(m.problem.find(c.reason), std::string::npos) << m.problem;
  for (const std::string& p : paths)
    if (p.find("kestrix_loader_test_") != std::string::npos) std::remove(p.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleLoaderFails, testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
