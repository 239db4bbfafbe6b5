/*
 * Writes the TOC file and CUE sheet texts, refuses paths they cannot carry, and quotes words for a
 * POSIX shell.
 */
#include "disc/burn_files.h"

#include <cstdio>

namespace disc {

namespace {

// `path` with each of its separators written as `to`.
std::string Separated(const std::string& path, char separator, char to) {
  std::string out = path;
  for (char& c : out) {
    // '/' counts on every system, so on Windows "tracks/a.wav" with `to` '\' becomes
    // "tracks\a.wav".
    if (c == '/' || c == separator) c = to;
  }
  return out;
}

}  // namespace

std::string PathProblem(const std::string& path, char separator) {
  for (char c : path) {
    // A backslash is refused only where it is not the separator; on Windows it is turned into '/'
    // in the TOC file.
    if (c == '"' || (c == '\\' && separator != '\\')) {
      return "its name holds a double quote or a backslash, which a TOC file or CUE sheet cannot carry";
    }
    if (c == '\n' || c == '\r') {
      return "its name holds a line break, which a TOC file or CUE sheet cannot carry";
    }
  }
  return "";
}

std::string TocText(std::span<const std::string> tracks, char separator) {
  std::string t = "CD_DA\n";
  for (const std::string& path : tracks) {
    t += "\nTRACK AUDIO\nFILE \"" + Separated(path, separator, '/') + "\" 0\n";
  }
  return t;
}

std::string CueText(std::span<const std::string> tracks, char separator) {
  std::string t;
  int n = 0;
  for (const std::string& path : tracks) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++n);
    t += "FILE \"" + Separated(path, separator, separator) + "\" WAVE\n  TRACK " + number +
         " AUDIO\n    INDEX 01 00:00:00\n";
  }
  return t;
}

std::string ShellQuote(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) {
    // Only letters, digits and . _ - / + , leave a word unquoted; an empty word is always quoted,
    // as ''.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == '/' || c == '+' || c == ',';
    if (!ok) plain = false;
  }
  if (plain) return word;
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      // Inside single quotes a quote is written as close, escaped quote, reopen: it's becomes
      // 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace disc
