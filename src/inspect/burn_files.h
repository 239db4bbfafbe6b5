// The files and commands that burn one planned disc.
//
// TocText() writes a cdrdao table of contents and CueText() a CUE sheet
// for a disc whose tracks are the WAV files named, in order, as they are
// to be found from the folder the burner runs in. Both describe the tracks
// back to back with no pause between them (cdrdao skips the WAV headers
// and pads each track to whole sectors itself), so written disc-at-once
// the records run on from track to track.
//
// A name the files cannot carry (a double quote, a backslash, a line break) is refused
// by NameProblem() before any text is made.
#ifndef KESTRIX_INSPECT_BURN_FILES_H_
#define KESTRIX_INSPECT_BURN_FILES_H_

#include <span>
#include <string>

namespace inspect {

// Empty when `name` can stand in a TOC file and a CUE sheet, else why not.
std::string NameProblem(const std::string& name);

std::string TocText(std::span<const std::string> tracks);
std::string CueText(std::span<const std::string> tracks);

// `word` as one word for a POSIX shell: as it is when plain, else quoted.
std::string ShellQuote(const std::string& word);

}  // namespace inspect

#endif  // KESTRIX_INSPECT_BURN_FILES_H_
