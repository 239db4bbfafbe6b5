// The subtitle tests share this: where subtitles left their ink in a
// converted frame (the picture samples brighter than a threshold, which
// lines and columns they cover, which colours they carry), and a fixture
// that writes subtitle files and reads the report's list of subtitle
// streams. Each line of a frame keeps one colour of every other pixel: even
// lines pixels 1, 3, 5, ... in red, green, blue turn, odd lines pixels 0,
// 2, 4, ... in green, blue, red turn.
#ifndef KESTRIX_TESTS_CONVERT_SUBTITLES_H_
#define KESTRIX_TESTS_CONVERT_SUBTITLES_H_

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>

#include "convert_e2e.h"

namespace subtitle_ink {

// Ink: samples well above the grey pictures' 4 and below white's 15.
inline constexpr int kInk = 9;
// A capital letter's white ink stands at least this many of the 160 lines.
inline constexpr int kCapitalLines = 12;

enum Colour { kRed, kGreen, kBlue };

// The colour of sample j of line L, and the pixel column it was taken from.
inline int ColourOf(int line, int j) { return (j % 3 + line % 2) % 3; }
inline int ColumnOf(int line, int j) { return line % 2 ? 2 * j : 2 * j + 1; }

struct Ink {
  int rows = 0;                // lines holding ink
  int top = -1, bottom = -1;   // the first and last of them
  int last_block = 0;          // lines in the unbroken run of them ending at the last
  int left = -1, right = -1;   // the leftmost and rightmost pixel column
  int of_colour[3] = {};       // ink samples of red, green, blue
  bool any() const { return rows > 0; }
  int height() const { return any() ? bottom - top + 1 : 0; }
  int width() const { return any() ? right - left + 1 : 0; }
  double middle_x() const { return (left + right) / 2.0; }
  double middle_y() const { return (top + bottom) / 2.0; }
};

// The ink of frame f: samples of `threshold` or more among lines [from, to).
inline Ink Measure(const convert_e2e::Frames& out, std::size_t f, int threshold, int from = 0, int to = 160) {
  Ink ink;
  for (int line = from; line < to; ++line) {
    bool inked = false;
    for (int j = 0; j < 216; ++j) {
      if (out.Sample(f, line, j) < threshold) continue;
      inked = true;
      ++ink.of_colour[ColourOf(line, j)];
      const int x = ColumnOf(line, j);
      ink.left = ink.left < 0 ? x : std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
    }
    if (!inked) continue;
    ++ink.rows;
    if (ink.top < 0) ink.top = line;
    ink.last_block = ink.bottom == line - 1 ? ink.last_block + 1 : 1;
    ink.bottom = line;
  }
  return ink;
}

// Samples of frame f of at most `darkest` among lines [from, to).
inline int DarkSamples(const convert_e2e::Frames& out, std::size_t f, int darkest, int from, int to) {
  int n = 0;
  for (int line = std::max(0, from); line < std::min(160, to); ++line)
    for (int j = 0; j < 216; ++j) n += out.Sample(f, line, j) <= darkest;
  return n;
}

// The frames among [0, count) that carry ink, as text ("9 10 11 "), and
// the frames [first, last] in the same form, for comparing the two.
inline std::string InkedFrames(const convert_e2e::Frames& out, int count) {
  std::string frames;
  for (int f = 0; f < count; ++f)
    if (Measure(out, static_cast<std::size_t>(f), kInk).any()) frames += std::to_string(f) + " ";
  return frames;
}
inline std::string Span(int first, int last) {
  std::string frames;
  for (int f = first; f <= last; ++f) frames += std::to_string(f) + " ";
  return frames;
}

class SubtitlesTest : public convert_e2e::ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    if (!IsSkipped() && !convert_e2e::Have("libx264")) GTEST_SKIP() << "no libx264";
  }
  void Write(const std::string& file, const std::string& text) {
    std::ofstream(dir_ / file, std::ios::binary) << text;
  }
  // The "Subtitle streams:" list of the report ("" when there is none).
  std::string SubtitleList() const {
    const std::size_t at = errors_.find("Subtitle streams:\n");
    if (at == std::string::npos) return "";
    std::size_t end = at + 18;
    while (end < errors_.size() && errors_.compare(end, 2, "  ") == 0) {
      const std::size_t line_end = errors_.find('\n', end);
      end = line_end == std::string::npos ? errors_.size() : line_end + 1;
    }
    return errors_.substr(at, end - at);
  }
};

}  // namespace subtitle_ink

#endif  // KESTRIX_TESTS_CONVERT_SUBTITLES_H_
