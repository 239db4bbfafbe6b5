#include "disc/burn_advice.h"

#include "platform/file_names.h"

namespace disc {

// Builds the Windows burn line, naming only the CUE sheet; the TOC name and the tracks go unused.
std::vector<std::string> BurnLines(const std::string& dir, const std::string&, const std::string& cue,
                                   const std::vector<std::string>&) {
  // The sheet's path joins the folder and the name, or is the bare name for the current folder.
  const std::string sheet =
      dir.empty() || dir == "." ? cue : platform::NameOf(platform::PathOf(dir) / platform::PathOf(cue));
  return {"  burn: open \"" + sheet + "\" in a burning program that reads CUE sheets "
          "(\"burn image\") and write it disc-at-once (DAO or SAO)"};
}

const char* BurnClosingLine() {
  return "burn disc-at-once (DAO or SAO), as the CUE sheet asks; never track-at-once (TAO), which "
         "leaves 2-second gaps between the tracks";
}

}  // namespace disc
