// How much more of its address space the process may map, under a limit on
// it (RLIMIT_AS, `ulimit -v`). Near such a limit FFmpeg's decoders do not
// always survive an allocation that fails inside them, so the picture
// allocator stops handing out pictures while there is still room to spare
// (ffmpeg/picture_memory.h) and the conversion ends cleanly instead.
#ifndef KESTRIX_FFMPEG_ADDRESS_SPACE_H_
#define KESTRIX_FFMPEG_ADDRESS_SPACE_H_

#include <cstddef>

namespace ffmpeg {

// Bytes the process may still map; SIZE_MAX where nothing limits it (or
// nothing tells).
std::size_t AddressSpaceLeft();

// The address space a thread started without a stack size of its own
// (as FFmpeg's are) takes for its stack.
std::size_t ThreadStackBytes();

}  // namespace ffmpeg

#endif  // KESTRIX_FFMPEG_ADDRESS_SPACE_H_
