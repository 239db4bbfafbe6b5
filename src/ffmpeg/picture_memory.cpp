#include "ffmpeg/picture_memory.h"

#include <algorithm>
#include <new>

#include "ffmpeg/address_space.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
}

namespace ffmpeg {
namespace {

constexpr int kMostReferences = 16;
constexpr int kMostFrameThreads = 16;
// Pictures up to this size (1080p in 8-bit 4:2:0 is 3.1 MB) get three
// frame threads a core.
constexpr std::size_t kSmallPictureBytes = std::size_t{4} << 20;
// Pictures past this size (4K in 8-bit 4:2:0 is 12.4 MB, in 10 bits twice
// that) get one thread a core: each thread past that keeps two or three
// more such pictures alive (a 4K 10-bit HEVC movie peaks at 284 MiB on three
// threads, 221 MiB on two, the same as ffmpeg's 219) and gains nothing once
// the cores are busy.
constexpr std::size_t kLargePictureBytes = std::size_t{16} << 20;
// Under a limit on the address space, a picture is handed out only while
// this much more (beside the picture) is left for the decoder's other
// needs, the sound and the program.
constexpr std::size_t kAddressSpaceMargin = std::size_t{24} << 20;

// H.264, Table A-1: MaxDpbMbs by level_idc (9 is level 1b as some streams
// write it; level_idc 11 with constraint_set3 is 1b too, and is taken at
// level 1.1's larger value).
int H264MaxDpbMbs(int level) {
  switch (level) {
    case 9: case 10: return 396;
    case 11: return 900;
    case 12: case 13: case 20: return 2376;
    case 21: return 4752;
    case 22: case 30: return 8100;
    case 31: return 18000;
    case 32: return 20480;
    case 40: case 41: return 32768;
    case 42: return 34816;
    case 50: return 110400;
    case 51: case 52: return 184320;
    case 60: case 61: case 62: return 696320;
    default: return 0;
  }
}

// H.265, Table A.8: MaxLumaPs by general_level_idc (30 times the level).
std::int64_t HevcMaxLumaPs(int level) {
  switch (level) {
    case 30: return 36864;
    case 60: return 122880;
    case 63: return 245760;
    case 90: return 552960;
    case 93: return 983040;
    case 120: case 123: return 2228224;
    case 150: case 153: case 156: return 8912896;
    case 180: case 183: case 186: return 35651584;
    default: return 0;
  }
}

}  // namespace

int ReferencePicturesAllowed(AVCodecID codec, int level, int width, int height) {
  if (width <= 0 || height <= 0) return kMostReferences;
  switch (codec) {
    case AV_CODEC_ID_H264: {
      // A.3.1: MaxDpbFrames = Min(MaxDpbMbs / (PicWidthInMbs * FrameHeightInMbs), 16).
      const std::int64_t mbs = std::int64_t{(width + 15) / 16} * ((height + 15) / 16);
      const int max_dpb_mbs = H264MaxDpbMbs(level);
      if (max_dpb_mbs == 0) return kMostReferences;
      return static_cast<int>(std::clamp<std::int64_t>(max_dpb_mbs / mbs, 1, kMostReferences));
    }
    case AV_CODEC_ID_HEVC: {
      // A.4.2: maxDpbSize from the picture's share of MaxLumaPs, with
      // maxDpbPicBuf = 6.
      const std::int64_t max_luma_ps = HevcMaxLumaPs(level);
      if (max_luma_ps == 0) return kMostReferences;
      const std::int64_t samples = std::int64_t{width} * height;
      constexpr int kMaxDpbPicBuf = 6;
      if (samples <= max_luma_ps >> 2) return std::min(4 * kMaxDpbPicBuf, kMostReferences);
      if (samples <= max_luma_ps >> 1) return std::min(2 * kMaxDpbPicBuf, kMostReferences);
      if (samples <= (3 * max_luma_ps) >> 2) return std::min(4 * kMaxDpbPicBuf / 3, kMostReferences);
      return kMaxDpbPicBuf;
    }
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
      return 8;  // the reference slots every frame may refresh
    case AV_CODEC_ID_VP8:
      return 3;  // last, golden and alternate reference
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_WMV3:
      return 2;  // the forward and backward reference
    default: {
      const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
      return d && (d->props & AV_CODEC_PROP_INTRA_ONLY) ? 0 : kMostReferences;
    }
  }
}

std::size_t PictureCeiling(std::size_t picture_bytes, int references, int threads, int held) {
  // Each frame thread decodes a picture of its own and may hold a finished
  // one until it is returned; one more is being decoded on top of the
  // references.
  const std::size_t pictures =
      static_cast<std::size_t>(std::max(references, 0) + 2 * std::max(threads, 1) + std::max(held, 0) + 1);
  if (picture_bytes > kMaxPictureBytes / pictures) return kMaxPictureBytes;
  return std::clamp(picture_bytes * pictures, kPictureBytesFloor, kMaxPictureBytes);
}

int FrameThreads(std::size_t picture_bytes, int references, int held, int cores) {
  cores = std::max(cores, 1);
  if (picture_bytes <= kSmallPictureBytes) return std::min(3 * cores, kMostFrameThreads);
  int threads = std::min(picture_bytes > kLargePictureBytes ? cores : cores + 1, kMostFrameThreads);
  while (threads > 1 && picture_bytes > 0 &&
         picture_bytes * static_cast<std::size_t>(std::max(references, 0) + 2 * threads + std::max(held, 0) + 1) >
             kMaxPictureBytes)
    --threads;
  return threads;
}

int FrameThreadsWithin(std::size_t left, std::size_t stack_bytes, std::size_t picture_bytes, int references,
                       int held, int threads) {
  auto need = [&](int n) {
    const std::size_t pictures = static_cast<std::size_t>(std::max(references, 0) + 2 * n + std::max(held, 0) + 1);
    return kAddressSpaceMargin + static_cast<std::size_t>(n) * stack_bytes + pictures * picture_bytes;
  };
  while (threads > 1 && (picture_bytes > left || need(threads) > left)) threads /= 2;
  return std::max(threads, 1);
}

std::size_t PictureBytes(int width, int height, int pixel_format) {
  if (width <= 0 || height <= 0) return 0;
  // FFmpeg's decoders pad lines and picture heights to whole blocks.
  const int w = (width + 63) & ~63, h = (height + 63) & ~63;
  const int bytes = pixel_format >= 0 ? av_image_get_buffer_size(static_cast<AVPixelFormat>(pixel_format), w, h, 64)
                                      : -1;
  if (bytes > 0) return static_cast<std::size_t>(bytes);
  return std::size_t{6} * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

namespace {

struct CountedBuffer {
  PictureMemory* memory;
  AVBufferRef* inner;  // the buffer FFmpeg's own allocator handed out
};

void ReleaseCounted(void* opaque, std::uint8_t*) {
  auto* counted = static_cast<CountedBuffer*>(opaque);
  counted->memory->live -= counted->inner->size;
  av_buffer_unref(&counted->inner);
  delete counted;
}

// Replaces *ref by a buffer over the same bytes whose release is counted.
bool Count(PictureMemory* memory, AVBufferRef** ref) {
  auto* counted = new (std::nothrow) CountedBuffer{memory, *ref};
  if (!counted) return false;
  AVBufferRef* outer = av_buffer_create((*ref)->data, (*ref)->size, ReleaseCounted, counted, 0);
  if (!outer) {
    delete counted;
    return false;
  }
  memory->live += (*ref)->size;
  *ref = outer;
  return true;
}

int GetCountedBuffer(AVCodecContext* ctx, AVFrame* frame, int flags) {
  auto* memory = static_cast<PictureMemory*>(ctx->opaque);
  const int err = avcodec_default_get_buffer2(ctx, frame, flags);
  if (err == AVERROR(ENOMEM)) memory->exhausted = true;
  if (err < 0) return err;
  std::size_t bytes = 0;
  for (AVBufferRef* b : frame->buf) bytes += b ? b->size : 0;
  for (int k = 0; k < frame->nb_extended_buf; ++k) bytes += frame->extended_buf[k]->size;
  const int width = ctx->coded_width > 0 ? ctx->coded_width : ctx->width;
  const int height = ctx->coded_height > 0 ? ctx->coded_height : ctx->height;
  const int references = ReferencePicturesAllowed(ctx->codec_id, ctx->level, width, height);
  const std::size_t ceiling = PictureCeiling(bytes, references, memory->decoder_threads, memory->held);
  const std::size_t left = AddressSpaceLeft();
  if (left < kAddressSpaceMargin + bytes) {
    memory->exhausted = true;
    av_frame_unref(frame);
    return AVERROR(ENOMEM);
  }
  if (memory->live.load() + bytes > ceiling) {
    ++memory->refused;
    av_frame_unref(frame);
    return AVERROR(ENOMEM);
  }
  bool counted = true;
  for (AVBufferRef*& b : frame->buf) counted = counted && (!b || Count(memory, &b));
  for (int k = 0; counted && k < frame->nb_extended_buf; ++k) counted = Count(memory, &frame->extended_buf[k]);
  if (!counted) {
    memory->exhausted = true;
    av_frame_unref(frame);
    return AVERROR(ENOMEM);
  }
  return 0;
}

}  // namespace

void CountPictureMemory(AVCodecContext* ctx, PictureMemory* memory) {
  ctx->opaque = memory;
  ctx->get_buffer2 = GetCountedBuffer;
}

}  // namespace ffmpeg
