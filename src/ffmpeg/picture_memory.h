// The memory of a decoder's pictures: how much a stream may have, and a
// buffer allocator that holds it to that.
//
// A stream declares what its decoder must keep: its codec and level bound
// the reference pictures (H.264 and H.265 by their level tables, VP9 and AV1
// by their eight reference slots), and its picture size and bit depth the
// bytes of each. The ceiling follows from that, so a stream that keeps to
// its declaration always decodes whole, while a stream that asks for more
// (or lies about its level) is refused the buffers past the ceiling: the
// pictures that needed them are lost, memory is not. Whatever a stream
// declares, the ceiling never passes kMaxPictureBytes.
//
// Contract:
//  - PictureMemory is shared by every holder of the decoder's pictures (the
//    decoder's frame threads and whoever keeps references to its output), so
//    its count is atomic and it must outlive every picture it counted.
//  - CountPictureMemory() installs the allocator on a decoder context before
//    avcodec_open2(); the context's opaque pointer is then the memory's.
//  - The allocator works out the ceiling from the calling context each time
//    (the level is known only once the decoder has read the stream's
//    parameters), from what the owner set in `decoder_threads` and `held`.
#ifndef KESTRIX_FFMPEG_PICTURE_MEMORY_H_
#define KESTRIX_FFMPEG_PICTURE_MEMORY_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace ffmpeg {

// Whatever a stream declares, its decoder's pictures never take more.
constexpr std::size_t kMaxPictureBytes = std::size_t{1536} << 20;
// Below this no stream is refused anything (streams that understate their
// level, as some encoders write it, keep decoding as they always did).
constexpr std::size_t kPictureBytesFloor = std::size_t{128} << 20;

// The reference pictures (frames held for prediction or for reordering) a
// decoder of `codec` may keep for a stream of `level` (as FFmpeg reports it:
// level_idc for H.264, general_level_idc for H.265; negative when unknown)
// and of width x height pixels. 16 where nothing tells.
int ReferencePicturesAllowed(AVCodecID codec, int level, int width, int height);

// The bytes a decoder with `threads` frame threads may hold for a stream
// whose pictures take `picture_bytes` each, `references` of them kept,
// while `held` more are kept outside it: within kPictureBytesFloor and
// kMaxPictureBytes.
std::size_t PictureCeiling(std::size_t picture_bytes, int references, int threads, int held);

// Frame threads for a decoder of such pictures on `cores` cores: pictures
// up to 1080p in 8 bits get three a core (with the unshown pictures left
// out, those that remain depend on each other closely, and fewer threads
// leave the cores idle), larger ones FFmpeg's own count (one more than the
// cores), 4K-class pictures one a core, and fewer where that many would not
// fit kMaxPictureBytes.
int FrameThreads(std::size_t picture_bytes, int references, int held, int cores);

// Frame threads, at most `threads`, for which the decoder finds room in
// the address space the process may still map (`left`, as AddressSpaceLeft
// answers): each thread takes a stack (`stack_bytes`, as ThreadStackBytes
// answers) and pictures of its own, besides the pictures every decoder of
// the stream keeps and a margin for the rest of the program. At least one.
int FrameThreadsWithin(std::size_t left, std::size_t stack_bytes, std::size_t picture_bytes, int references,
                       int held, int threads);

// The bytes of one picture of this size and pixel format as a decoder
// stores it (lines padded as FFmpeg pads them), or an estimate of 6 bytes a
// pixel when the format is unknown.
std::size_t PictureBytes(int width, int height, int pixel_format);

struct PictureMemory {
  std::atomic<std::size_t> live{0};  // bytes of counted buffers alive now
  // Buffers refused for passing the ceiling (the stream's doing), and
  // whether the system itself had no memory for one (the machine's).
  std::atomic<std::uint64_t> refused{0};
  std::atomic<bool> exhausted{false};
  int decoder_threads = 1;
  int held = 0;  // pictures kept outside the decoder at once, at most
};

// Makes `ctx` allocate its pictures through FFmpeg's own allocator, counted
// in `memory` and refused past the stream's ceiling (AVERROR(ENOMEM), and
// `refused` counts it); a buffer the system cannot give sets `exhausted`.
void CountPictureMemory(AVCodecContext* ctx, PictureMemory* memory);

}  // namespace ffmpeg

#endif  // KESTRIX_FFMPEG_PICTURE_MEMORY_H_
