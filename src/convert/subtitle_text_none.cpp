// A build without libass draws no text subtitles (see subtitle_text.h).
#include "convert/subtitle_text.h"

namespace convert {

std::unique_ptr<TextSubtitles> TextSubtitles::Create(std::string_view, const std::string&, std::string* why) {
  *why = "this build of kestrix cannot draw text subtitles (it has no libass); picture subtitles (DVD, "
         "Blu-ray, DVB) it can";
  return nullptr;
}

}  // namespace convert
