// The font text subtitles are drawn in: Debian's DejaVu Sans Bold (package
// fonts-dejavu-core), where the build was told it lies.
#include "convert/subtitles.h"

namespace convert {

std::string SubtitleFontFile() { return KESTRIX_SUBTITLE_FONT; }

}  // namespace convert
