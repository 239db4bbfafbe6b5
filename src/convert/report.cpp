/*
 * Turns the facts gathered about a movie into the text a converted run prints: the movie report,
 * the list of sound and subtitle streams, the one-line conversion summary, the black bars cut and
 * the note for a file that stops short. Small formatters (Thousands, RateText, ClockText,
 * BarsText) build the numbers and phrases that the larger texts join together. Every function only
 * reads a MovieFacts and returns a new string.
 */
#include "convert/report.h"

#include <cstdio>

namespace convert {

// Groups the digits of the magnitude by three from the right. A comma goes before digit k when the
// digits left from k on (size minus k) are a multiple of three: 1234567 has seven digits, so
// commas go before k=1 and k=4, giving 1,234,567. The sign is put back in front afterwards.
std::string Thousands(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return n < 0 ? "-" + out : out;
}

std::string RateText(std::int64_t num, std::int64_t den) {
  if (num <= 0 || den <= 0) return "unknown";
  // Rounded to thousandths.
  const std::int64_t milli = (num * 1000 + den / 2) / den;
  std::string text = std::to_string(milli / 1000);
  std::int64_t fraction = milli % 1000;
  if (fraction != 0) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, ".%03d", static_cast<int>(fraction));
    std::string tail = buffer;
    while (tail.back() == '0') tail.pop_back();
    text += tail;
  }
  return text;
}

std::string ClockText(double seconds) {
  // Rounding to whole tenths before splitting carries a near-minute up, so 59.96 becomes 600
  // tenths and reads 1:00.0 rather than 0:60.0. Zero or negative seconds read 0:00.0.
  const std::int64_t tenths = seconds > 0 ? static_cast<std::int64_t>(seconds * 10 + 0.5) : 0;
  const std::int64_t s = tenths / 10, minutes = s / 60, hours = minutes / 60;
  char buffer[48];
  // The hours field appears only from an hour on; below that, the minutes are not zero-padded.
  if (hours > 0) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d.%d", static_cast<long long>(hours),
                  static_cast<int>(minutes % 60), static_cast<int>(s % 60), static_cast<int>(tenths % 10));
  } else {
    std::snprintf(buffer, sizeof buffer, "%d:%02d.%d", static_cast<int>(minutes), static_cast<int>(s % 60),
                  static_cast<int>(tenths % 10));
  }
  return buffer;
}

std::string StopsShortText(const MovieFacts& f, const std::string& shown_name) {
  // A file that states no length gives an empty string, which callers can test for.
  if (f.stated_length <= 0) return "";
  return "\"" + shown_name + "\" stops at " + ClockText(f.stops_at) + " of its stated " +
         ClockText(f.stated_length) + " (the rest of the file is missing); the tracks end there";
}

namespace {

std::string StreamLine(const StreamFacts& s, bool sound) {
  // The '*' sits inside the four-character indent so that chosen and other streams line up by
  // number.
  std::string line = s.chosen ? "  * " : "    ";
  line += std::to_string(s.number) + "  " + (s.language.empty() ? "-" : s.language) + "  " + s.codec;
  // Only sound streams show a channel count, with the singular word for one channel.
  if (sound) line += "  " + std::to_string(s.channels) + (s.channels == 1 ? " channel" : " channels");
  if (!s.title.empty()) line += "  \"" + s.title + "\"";
  std::string marks;
  auto mark = [&marks](bool on, const char* word) {
    // The marks are joined with commas in the fixed order of the calls below: default, forced,
    // audio description, commentary.
    if (on) marks += (marks.empty() ? "" : ", ") + std::string(word);
  };
  mark(s.is_default, "default");
  mark(s.forced, "forced");
  mark(s.visually_impaired, "audio description");
  mark(s.commentary, "commentary");
  if (!marks.empty()) line += "  " + marks;
  return line + "\n";
}

}  // namespace

std::string StreamsText(const MovieFacts& f) {
  std::string text;
  // Each heading is written only when its list has streams, so a movie with neither list gives an
  // empty string.
  if (!f.sound_streams.empty()) text += "Sound streams:\n";
  for (const StreamFacts& s : f.sound_streams) text += StreamLine(s, true);
  if (!f.subtitle_streams.empty()) text += "Subtitle streams:\n";
  for (const StreamFacts& s : f.subtitle_streams) text += StreamLine(s, false);
  return text;
}

std::string ReportText(const MovieFacts& f, const std::string& shown_name) {
  std::string text = "InputFile: " + shown_name + "\n\n";
  if (f.has_sound) {
    text += "Audio:\t BitsPerSample\t" + std::to_string(f.sound_bits) + "\n";
    text += "      \t Channels\t" + std::to_string(f.channels) + "\n";
    text += "      \t SampleRate\t" + std::to_string(f.sample_rate) + "\n\n";
  }
  // A rate with a non-positive numerator prints 0 here rather than RateText's "unknown".
  text += "Video:\t Rate\t" + (f.rate_num > 0 ? RateText(f.rate_num, f.rate_den) : std::string("0")) + "\n";
  text += "      \t Width\t" + std::to_string(f.width) + "\n";
  text += "      \t Height\t" + std::to_string(f.height) + "\n";
  text += "      \t bitsPerPixel\t" + std::to_string(f.bits_per_pixel) + "\n\n";
  return text;
}

std::string BarsText(const MovieFacts& f) {
  // Names a pair of opposite bars. Equal counts share one number ("138 lines top and bottom"), a
  // zero side is left out, and unequal counts give both ("130 lines top, 132 bottom"). Callers
  // call it only when at least one side is above zero.
  auto pair = [](std::int32_t a, std::int32_t b, const char* unit, const char* first, const char* second) {
    const std::string n = std::to_string(a) + " " + unit;
    if (a == b) return n + " " + first + " and " + second;
    if (b == 0) return n + " " + first;
    if (a == 0) return std::to_string(b) + " " + unit + " " + second;
    return n + " " + first + ", " + std::to_string(b) + " " + second;
  };
  std::string text;
  if (f.bars_top > 0 || f.bars_bottom > 0) text = pair(f.bars_top, f.bars_bottom, "lines", "top", "bottom");
  if (f.bars_left > 0 || f.bars_right > 0) {
    // Lines come before columns, joined by a comma.
    if (!text.empty()) text += ", ";
    text += pair(f.bars_left, f.bars_right, "columns", "left", "right");
  }
  return text;
}

std::string ConversionText(const MovieFacts& f, int fit, int sound) {
  std::string text = "converting pictures ";
  if (!f.picture_codec.empty()) text += f.picture_codec + " ";
  text += std::to_string(f.width) + " x " + std::to_string(f.height);
  if (f.rotation != 0) text += " turned " + std::to_string(f.rotation) + " degrees";
  if (f.mirrored) text += f.rotation != 0 ? " and mirrored" : " mirrored";
  text += " at " + RateText(f.rate_num, f.rate_den) + " -> 432 x 160";
  // Fit 0 (stretch) adds no word, and neither does any value other than 1 or 2.
  if (fit == 1) text += " padded";
  if (fit == 2) text += " cropped";
  text += " at 9 frames a second";
  // The steps the pictures go through, in their order.
  std::string steps;
  auto step = [&steps](const std::string& s) { steps += (steps.empty() ? "" : ", ") + s; };
  if (!f.hdr.empty()) step("HDR (" + f.hdr + ") -> SDR");
  if (f.fields) step("interlaced, a field at a time");
  const std::string bars = BarsText(f);
  if (!bars.empty()) step("black bars cut: " + bars);
  if (!f.subtitles.empty()) step("subtitles burnt in: " + f.subtitles);
  if (!steps.empty()) text += " (" + steps + ")";
  text += ", ";
  // Sound mode 1 selects 16-bit mono, and every other value selects 8-bit stereo. Silent movies
  // name the same target.
  const char* target = sound == 1 ? "8,820 Hz 16-bit mono" : "8,820 Hz 8-bit stereo";
  if (f.has_sound) {
    text += "sound ";
    if (!f.sound_codec.empty()) text += f.sound_codec + " ";
    text += Thousands(f.sample_rate) + " Hz";
    if (!f.channel_layout.empty()) text += " " + f.channel_layout;
    text += " -> " + std::string(target);
    if (f.levelled) text += ", levelled";
  } else {
    text += "no sound -> silence at " + std::string(target);
  }
  return text;
}

}  // namespace convert
