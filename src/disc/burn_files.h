// The files and commands that burn one planned disc.
//
// TocText() writes a cdrdao table of contents and CueText() a CUE sheet
// for a disc whose tracks are the WAV files named, in order, by their paths
// from the folder the burner runs in. Both describe the tracks back to back
// with no pause between them (cdrdao skips the WAV headers and pads each
// track to whole sectors itself), so written disc-at-once the records run
// on from track to track.
//
// A path's folders are separated by `separator`, the system's own: '/', or
// on Windows '\' (where '/' separates folders too). The TOC file separates
// them with '/', which cdrdao reads on every system (in its strings a
// backslash starts an escape); the CUE sheet with the system's separator,
// as its burning programs read it. A path the files cannot carry (a name
// along it holding a double quote or a line break, or a backslash that
// does not separate folders) is refused by PathProblem() before any text is
// made.
#ifndef KESTRIX_DISC_BURN_FILES_H_
#define KESTRIX_DISC_BURN_FILES_H_

#include <span>
#include <string>

namespace disc {

// Empty when `path` can stand in a TOC file and a CUE sheet, else why not.
std::string PathProblem(const std::string& path, char separator);

std::string TocText(std::span<const std::string> tracks, char separator);
std::string CueText(std::span<const std::string> tracks, char separator);

// `word` as one word for a POSIX shell: as it is when plain, else quoted.
std::string ShellQuote(const std::string& word);

}  // namespace disc

#endif  // KESTRIX_DISC_BURN_FILES_H_
