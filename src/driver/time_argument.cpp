/*
 * Splits the text at each colon into at most three parts and takes a decimal fraction off the last
 * part. It then folds the parts together in base 60, checks that every part after the first is
 * below 60, and refuses any total over kMaxTimeSeconds.
 */
#include "driver/time_argument.h"

#include <algorithm>
#include <vector>

namespace driver {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One or more digits, as a number (held below any time taken).
std::optional<double> Digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    // Clamping at ten times the maximum keeps a long digit string finite but still above the
    // limit, so the final check refuses it.
    value = std::min(value * 10 + (c - '0'), 10 * kMaxTimeSeconds);
  }
  return value;
}

}  // namespace

std::optional<double> ParseTime(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
    if (colon == std::string_view::npos) break;
    from = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  // The fraction, on the last part only.
  std::string_view last = parts.back();
  double fraction = 0;
  if (const std::size_t dot = last.find('.'); dot != std::string_view::npos) {
    const std::string_view decimals = last.substr(dot + 1);
    // Digits refuses an empty string, so "5." is refused; a dot in an earlier part reaches Digits
    // there and fails, as in "1.5:00".
    if (!Digits(decimals)) return std::nullopt;
    double scale = 0.1;
    for (char c : decimals) {
      fraction += (c - '0') * scale;
      scale /= 10;
    }
    parts.back() = last.substr(0, dot);
  }
  double seconds = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::optional<double> value = Digits(parts[k]);
    // For "01:02:03.5" this gives 1, then 62, then 3723, and the fraction adds 0.5 for 3723.5. An
    // empty part, as in ":30" or "1:", fails Digits.
    if (!value || (k > 0 && *value >= 60)) return std::nullopt;
    seconds = seconds * 60 + *value;
  }
  seconds += fraction;
  if (seconds > kMaxTimeSeconds) return std::nullopt;
  return seconds;
}

}  // namespace driver
