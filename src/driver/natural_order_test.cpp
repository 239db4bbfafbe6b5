/*
 * Checks natural ordering on sample lists: each list is sorted through SortNaturally and compared
 * with the order expected, and pairs that tie by runs are checked to order one way only, so a sort
 * of them is repeatable.
 */
#include "driver/natural_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace driver {
namespace {

TEST(NaturalOrderTest, NamesSortAsTheyRead) {
  struct Case {
    const char* what;
    std::vector<std::string> given, sorted;
  };
  // The 24-digit and 23-digit names hold numbers no 64-bit integer stores, so they only sort right
  // when runs are weighed by length.
  const std::vector<Case> cases = {
      {"numbers by value", {"Episode 10.mkv", "Episode 2.mkv", "Episode 1.mkv"},
       {"Episode 1.mkv", "Episode 2.mkv", "Episode 10.mkv"}},
      {"leading zeros", {"Ep 010.mp4", "Ep 9.mp4", "Ep 02.mp4"}, {"Ep 02.mp4", "Ep 9.mp4", "Ep 010.mp4"}},
      {"season and episode", {"S02E01.mkv", "S01E10.mkv", "S01E02.mkv"}, {"S01E02.mkv", "S01E10.mkv", "S02E01.mkv"}},
      {"letters without case", {"b.mp4", "A.mp4", "a2.mp4"}, {"A.mp4", "a2.mp4", "b.mp4"}},
      {"numbers past 64 bits", {"x 100000000000000000000001", "x 99999999999999999999999"},
       {"x 99999999999999999999999", "x 100000000000000000000001"}},
      {"full paths", {"C:\\TV\\Show 11.avi", "C:\\TV\\Show 3.avi"}, {"C:\\TV\\Show 3.avi", "C:\\TV\\Show 11.avi"}},
  };
  for (const Case& c : cases) {
    // SortNaturally takes char pointers, so the names are copied into strings that outlive the
    // sort and the pointers are taken from those copies.
    std::vector<std::string> copies = c.given;
    std::vector<char*> names;
    for (std::string& s : copies) names.push_back(s.data());
    SortNaturally(names);
    // The sorted pointers are turned back into strings to compare; the case's label names the one
    // that failed.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.sorted) << c.what;
  }
}

// A strict order: names that differ only in case or zeros still have one
// order, the same whichever comes first, so a sort of them is repeatable.
TEST(NaturalOrderTest, EqualByRunsStillOrdered) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Ep 2", "Ep 02"}, {"EP 2", "ep 2"}, {"a", "A"}, {"x1", "x01"}};
  for (const auto& [a, b] : pairs) {
    // "Ep 2" against "Ep 02" ties by runs, and the bytes '2' and '0' make "Ep 02" the lesser,
    // whichever is asked first.
    EXPECT_NE(NaturalLess(a, b), NaturalLess(b, a)) << a << " / " << b;
    // A name is never less than itself.
    EXPECT_FALSE(NaturalLess(a, a)) << a;
  }
}

}  // namespace
}  // namespace driver
