#include "ffmpeg/address_space.h"

#include <cstdint>

namespace ffmpeg {

// A 64-bit Windows process has no limit of this kind.
std::size_t AddressSpaceLeft() { return SIZE_MAX; }

// What the program's threads reserve for their stacks (the linker's default).
std::size_t ThreadStackBytes() { return std::size_t{2} << 20; }

}  // namespace ffmpeg
