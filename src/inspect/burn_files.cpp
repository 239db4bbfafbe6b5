/*
 * Builds the text of a cdrdao TOC file and a CUE sheet from WAV track names in disc order, and
 * quotes words for a POSIX shell. Both texts put each name between double quotes with nothing
 * escaped, so every name must pass NameProblem() before it reaches TocText() or CueText().
 */
#include "inspect/burn_files.h"

#include <cstdio>

namespace inspect {

std::string NameProblem(const std::string& name) {
  for (char c : name) {
    if (c == '"' || c == '\\') {
      return "its name holds a double quote or a backslash, which a TOC file or CUE sheet cannot carry";
    }
    if (c == '\n' || c == '\r') {
      return "its name holds a line break, which a TOC file or CUE sheet cannot carry";
    }
  }
  return "";
}

std::string TocText(std::span<const std::string> tracks) {
  std::string t = "CD_DA\n";
  for (const std::string& name : tracks) {
    t += "\nTRACK AUDIO\nFILE \"" + name + "\" 0\n";
  }
  return t;
}

std::string CueText(std::span<const std::string> tracks) {
  std::string t;
  int n = 0;
  for (const std::string& name : tracks) {
    char number[16];
    // Track numbers count up from 01 in two digits, so the third name gives "TRACK 03".
    std::snprintf(number, sizeof number, "%02d", ++n);
    t += "FILE \"" + name + "\" WAVE\n  TRACK " + number + " AUDIO\n    INDEX 01 00:00:00\n";
  }
  return t;
}

std::string ShellQuote(const std::string& word) {
  // An empty word is never plain, so it comes out as '' and still stands as one argument.
  bool plain = !word.empty();
  for (char c : word) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == '/' || c == '+' || c == ',';
    if (!ok) plain = false;
  }
  if (plain) return word;
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      // Nothing can escape a single quote inside single quotes, so the quote is closed, an escaped
      // quote added and the quote reopened: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

}  // namespace inspect
