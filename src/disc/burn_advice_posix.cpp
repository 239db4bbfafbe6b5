/*
 * Builds the Linux burn lines: cdrdao writing the TOC file from its folder, or wodim disc-at-once
 * with each track file, every word shell-quoted.
 */
#include "disc/burn_advice.h"
#include "disc/burn_files.h"

namespace disc {

std::vector<std::string> BurnLines(const std::string& dir, const std::string& toc, const std::string&,
                                   const std::vector<std::string>& tracks) {
  // No cd prefix when the folder is empty or ".", the current one.
  const std::string cd = dir.empty() || dir == "." ? "" : "cd " + ShellQuote(dir) + " && ";
  std::string wodim = "wodim -dao -audio -pad";
  for (const std::string& t : tracks) wodim += " " + ShellQuote(t);
  return {"  burn: " + cd + "cdrdao write " + ShellQuote(toc), "    or: " + wodim};
}

const char* BurnClosingLine() {
  return "burn disc-at-once, as these commands do; never track-at-once, which leaves "
         "2-second gaps between the tracks";
}

}  // namespace disc
