/*
 * Parses CUE sheet text into a list of files, each with the tracks that follow it and where each
 * track's INDEX 01 lies. The text is read one line at a time: Words() splits a line, Upper() makes
 * the command and types case-blind, and Number() and Msf() read track numbers and positions. FILE
 * opens a new entry, and TRACK and INDEX attach to the newest one. Any other command is passed
 * over. A line that breaks these rules stops the parse with a message that carries the line's
 * number.
 */
#include "disc/cue_sheet.h"

#include <cctype>
#include <charconv>

namespace disc {
namespace {

// Splits a line into words; a double-quoted word may hold spaces.
std::vector<std::string> Words(std::string_view line) {
  // A tab or a '\r' left by CRLF line ends counts as space, so neither ends up inside a word.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') w += line[i++];
      // Steps past the closing quote; when the quote is never closed this moves i past the end,
      // and the outer loop then stops.
      ++i;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Accepts only a whole, non-empty run of decimal digits that fits an unsigned, so "1a", "" and
// "-1" are refused.
bool Number(std::string_view s, unsigned* v) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// "mm:ss:ff" in sectors (75 a second).
bool Msf(std::string_view s, std::uint64_t* sectors) {
  // Needs at least two colons; taking the first and the last means extra colons inside leave a
  // middle part that Number() refuses.
  const std::size_t a = s.find(':'), b = s.rfind(':');
  unsigned m, sec, f;
  if (a == std::string_view::npos || a == b || !Number(s.substr(0, a), &m) ||
      !Number(s.substr(a + 1, b - a - 1), &sec) || !Number(s.substr(b + 1), &f) || sec >= 60 ||
      f >= 75) {
    return false;
  }
  *sectors = (std::uint64_t{m} * 60 + sec) * 75 + f;
  return true;
}

}  // namespace

Status ParseCueSheet(std::string_view text, const std::string& label, std::vector<CueFile>* out) {
  // The output is cleared first. After a failure it may still hold the files read before the
  // failing line.
  out->clear();
  int line_number = 0;
  auto fail = [&](const std::string& why) {
    return Status::Error("cannot read the CUE sheet '" + label + "': line " +
                         std::to_string(line_number) + ": " + why);
  };
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++line_number;
    // Drops a UTF-8 byte order mark, but only at the start of the first line.
    if (line_number == 1 && line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string command = Upper(w[0]);
    if (command == "FILE") {
      if (w.size() < 3) return fail("FILE needs a name and a type");
      CueFile f;
      f.name = w[1];
      f.type_text = Upper(w[2]);
      // The type word compared here is already in upper case, so "motorola" and "Wave" are both
      // recognized.
      f.type = f.type_text == "BINARY"     ? CueFileType::kBinary
               : f.type_text == "MOTOROLA" ? CueFileType::kMotorola
               : f.type_text == "WAVE"     ? CueFileType::kWave
                                           : CueFileType::kOther;
      out->push_back(std::move(f));
    } else if (command == "TRACK") {
      unsigned n;
      if (out->empty()) return fail("TRACK before any FILE");
      // The check for a FILE comes before the check of the words, so a TRACK line at the top
      // reports the missing FILE first.
      if (w.size() < 3 || !Number(w[1], &n)) return fail("TRACK needs a number and a type");
      CueTrack t;
      t.number = static_cast<int>(n);
      // Any type other than AUDIO, for example MODE1/2352, marks the track as not audio.
      t.audio = Upper(w[2]) == "AUDIO";
      out->back().tracks.push_back(t);
    } else if (command == "INDEX") {
      unsigned n;
      std::uint64_t at;
      if (out->empty() || out->back().tracks.empty()) return fail("INDEX before any TRACK");
      if (w.size() < 3 || !Number(w[1], &n) || !Msf(w[2], &at)) return fail("INDEX needs a number and mm:ss:ff");
      // Only INDEX 01 sets the start. INDEX 00 and higher indexes are checked but not kept, and a
      // track without INDEX 01 keeps start sector 0.
      if (n == 1) out->back().tracks.back().start_sector = at;
    }
  }
  if (out->empty()) return Status::Error("the CUE sheet '" + label + "' names no file");
  return Status::Ok();
}

}  // namespace disc
