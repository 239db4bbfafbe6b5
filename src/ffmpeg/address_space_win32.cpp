#include "ffmpeg/address_space.h"

#include <cstdint>

namespace ffmpeg {

// A 64-bit Windows process has no limit of this kind.
std::size_t AddressSpaceLeft() { return SIZE_MAX; }

}  // namespace ffmpeg
