// What the disc plan tells the user about burning a disc, per platform.
//
// On Linux the printed lines are the commands that burn the disc
// (burn_advice_posix.cpp: cdrdao with the TOC file, or wodim with the
// tracks). Windows burning programs read the CUE sheet instead
// (burn_advice_win32.cpp): the lines say to open it in one and write the
// disc disc-at-once. Either way the closing line warns against
// track-at-once, which leaves 2-second gaps between the tracks.
#ifndef KESTRIX_DISC_BURN_ADVICE_H_
#define KESTRIX_DISC_BURN_ADVICE_H_

#include <string>
#include <vector>

namespace disc {

// The lines for one disc: `dir` is the folder the TOC and CUE files were
// written into (empty for the current one), `toc` and `cue` their names
// there, `tracks` the disc's track files as given.
std::vector<std::string> BurnLines(const std::string& dir, const std::string& toc, const std::string& cue,
                                   const std::vector<std::string>& tracks);

// The line after every disc's.
const char* BurnClosingLine();

}  // namespace disc

#endif  // KESTRIX_DISC_BURN_ADVICE_H_
