// A decoded picture's colour description, checked, and as swscale wants it.
// Header only: both FFmpeg modules (the decoder module and the converter
// module) use it.
//
// Contract:
//  - Decoders copy the colour fields from the stream as they stand, so a
//    damaged or hostile stream gives values no enumerator has (primaries of
//    205, matrix coefficients of 247). ColourOf() reads each field as a
//    plain number and keeps it only when FFmpeg names it; any other value,
//    and the values the standards reserve, read as unspecified. No field is
//    used as its enum before it has been through ColourOf().
//  - PictureMatrix() is the matrix a picture is read with: its own, else
//    the one players take for its size.
#ifndef KESTRIX_FFMPEG_FRAME_COLOUR_H_
#define KESTRIX_FFMPEG_FRAME_COLOUR_H_

#include <cstring>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

namespace ffmpeg {

// A colour field as a plain number, whatever it holds.
template <typename Enum>
inline int RawValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int));
  int value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// `value` as the enum when FFmpeg has a name for it (the values below
// `count`, the enum's end in the headers built against, that FFmpeg's
// tables name and do not call reserved); `unspecified` otherwise.
template <typename Enum>
inline Enum KnownValue(int value, int count, const char* (*name)(Enum), Enum unspecified) {
  if (value < 0 || value >= count) return unspecified;
  const Enum e = static_cast<Enum>(value);
  const char* text = name(e);
  return text && std::strcmp(text, "reserved") != 0 ? e : unspecified;
}

struct Colour {
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVChromaLocation chroma_location = AVCHROMA_LOC_UNSPECIFIED;
};

// The colour fields, as plain numbers, checked.
inline Colour ColourOf(int primaries, int transfer, int matrix, int range, int chroma_location) {
  Colour c;
  c.primaries = KnownValue(primaries, AVCOL_PRI_NB, av_color_primaries_name, AVCOL_PRI_UNSPECIFIED);
  c.transfer = KnownValue(transfer, AVCOL_TRC_NB, av_color_transfer_name, AVCOL_TRC_UNSPECIFIED);
  c.matrix = KnownValue(matrix, AVCOL_SPC_NB, av_color_space_name, AVCOL_SPC_UNSPECIFIED);
  c.range = KnownValue(range, AVCOL_RANGE_NB, av_color_range_name, AVCOL_RANGE_UNSPECIFIED);
  c.chroma_location = KnownValue(chroma_location, AVCHROMA_LOC_NB, av_chroma_location_name, AVCHROMA_LOC_UNSPECIFIED);
  return c;
}

// The colour fields of a frame or of a stream's parameters, checked.
inline Colour ColourOf(const AVFrame& f) {
  return ColourOf(RawValue(f.color_primaries), RawValue(f.color_trc), RawValue(f.colorspace),
                  RawValue(f.color_range), RawValue(f.chroma_location));
}
inline Colour ColourOf(const AVCodecParameters& p) {
  return ColourOf(RawValue(p.color_primaries), RawValue(p.color_trc), RawValue(p.color_space),
                  RawValue(p.color_range), RawValue(p.chroma_location));
}

// The matrix a picture of width x height with colours `c` is read with:
// its own where it states one; where it does not, BT.2020's (non-constant
// luminance) for BT.2020 primaries, BT.709's for HD pictures (1280 columns
// or more, or 720 lines or more) and BT.601's for smaller ones, as players
// take them.
inline AVColorSpace PictureMatrix(const Colour& c, int width, int height) {
  if (c.matrix != AVCOL_SPC_UNSPECIFIED) return c.matrix;
  if (c.primaries == AVCOL_PRI_BT2020) return AVCOL_SPC_BT2020_NCL;
  if (width >= 1280 || height >= 720) return AVCOL_SPC_BT709;
  return AVCOL_SPC_SMPTE170M;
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
