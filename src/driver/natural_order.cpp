/*
 * Orders names the way they read: CompareRuns walks both names together, weighing each run of
 * digits through Number and every other byte through Lower, and NaturalLess falls back on plain
 * byte order when the runs tie, so SortNaturally always sorts by a strict order.
 */
#include "driver/natural_order.h"

#include <algorithm>
#include <cstddef>

namespace driver {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The run of digits at `at`, without its leading zeros; `at` moves past it.
std::string_view Number(std::string_view s, std::size_t& at) {
  while (at < s.size() && s[at] == '0' && at + 1 < s.size() && IsDigit(s[at + 1])) ++at;
  // Every leading zero but the last is passed by now, so "007" gives "7" and "000" gives "0",
  // never an empty run.
  const std::size_t begin = at;
  while (at < s.size() && IsDigit(s[at])) ++at;
  return s.substr(begin, at - begin);
}

// -1, 0 or 1 as a comes before, with or after b, by runs.
int CompareRuns(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::string_view x = Number(a, i), y = Number(b, j);
      // With the zeros gone, a longer run is the larger number and runs of equal length compare
      // digit by digit, so 24 digits against 23 orders right without ever forming an integer.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (const int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
      continue;
    }
    // A digit against a letter, or any other pair of bytes, compares by lowered byte; unsigned, so
    // UTF-8 bytes above 127 come after ASCII.
    const unsigned char x = static_cast<unsigned char>(Lower(a[i])), y = static_cast<unsigned char>(Lower(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  // The name with bytes left over comes after.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  if (const int c = CompareRuns(a, b); c != 0) return c < 0;
  // Names equal by runs, such as "Ep 2" and "Ep 02", fall back to bytes, so exactly one of the two
  // is less.
  return a < b;
}

void SortNaturally(std::vector<char*>& names) {
  // Each char* becomes a string_view, so every name must end in a null.
  std::stable_sort(names.begin(), names.end(), [](const char* a, const char* b) { return NaturalLess(a, b); });
}

}  // namespace driver
