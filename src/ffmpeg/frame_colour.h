// A decoded frame's colour description as swscale wants it. Header only:
// both FFmpeg modules (the decoder module and the converter module) use it.
#ifndef KESTRIX_FFMPEG_FRAME_COLOUR_H_
#define KESTRIX_FFMPEG_FRAME_COLOUR_H_

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace ffmpeg {

// A frame's colour fields as plain numbers. Decoders copy them from the
// stream as they stand, so a damaged stream can give values that no
// enumerator has (matrix coefficients of 247, say), and such a value must
// not be read as the enum.
template <typename Enum>
inline int RawValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int));
  int value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// The JPEG-range pixel formats, as their plain formats with full range set
// apart (swscale wants the range given rather than implied by the format).
inline AVPixelFormat WithoutJpegRange(AVPixelFormat f, bool* full) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: *full = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *full = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *full = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *full = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *full = true; return AV_PIX_FMT_YUV411P;
    default: return f;
  }
}

}  // namespace ffmpeg

#endif  // KESTRIX_FFMPEG_FRAME_COLOUR_H_
