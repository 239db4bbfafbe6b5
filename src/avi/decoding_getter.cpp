// The decoding getter's set-up, its picture conversion and the decoder
// module's entry point (see decoding_getter.h).
#include "avi/decoding_getter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "avi/decoder_module.h"
#include "ffmpeg/decoder.h"
#include "ffmpeg/frame_colour.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace avi {
namespace decoding {

using ffmpeg::WithoutJpegRange;

bool DecodingGetter::Open(const PictureStream& s, const PictureCodec& codec, std::string* why) {
  const AVCodec* decoder = avcodec_find_decoder(codec.id);
  if (!decoder) {
    *why = "no decoder for '" + FourccText(codec.tag) + "' pictures";
    return false;
  }
  packet_.reset(av_packet_alloc());
  filtered_.reset(av_packet_alloc());
  if (!packet_ || !filtered_) {
    *why = "out of memory setting up the decoder";
    return false;
  }

  // What follows the 40-byte header is the codec's own setup data (Huffyuv
  // tables, FFV1 and Ut Video parameters, an H.264 avcC record), and for
  // pictures of 8 bits or fewer it ends with the colour table.
  std::span<const std::uint8_t> extra;
  if (s.format.size() > sizeof(BITMAPINFOHEADER)) extra = s.format.subspan(sizeof(BITMAPINFOHEADER));
  if (!extra.empty() && s.header.biBitCount > 0 && s.header.biBitCount <= 8) {
    std::size_t bytes = std::min<std::size_t>(std::size_t{4} << s.header.biBitCount, extra.size());
    std::span<const std::uint8_t> table = extra.last(bytes - bytes % 4);
    palette_.assign(AVPALETTE_SIZE, 0);
    for (std::size_t e = 0; e < table.size() / 4; ++e) {
      // RGBQUAD is B,G,R,reserved; FFmpeg's palette is native-endian ARGB.
      std::uint32_t argb = 0xFF000000u | std::uint32_t{table[4 * e + 2]} << 16 |
                           std::uint32_t{table[4 * e + 1]} << 8 | table[4 * e];
      std::memcpy(palette_.data() + 4 * e, &argb, 4);
    }
  }
  bool configured = false;
  auto configure = [&](AVCodecContext& c) {
    c.width = width_;
    c.height = height_;
    c.coded_width = width_;
    c.coded_height = height_;
    c.codec_tag = codec.tag;
    c.bits_per_coded_sample = s.header.biBitCount;
    c.max_pixels = kMaxPicturePixels;
    if (!extra.empty() && extra.size() < (1u << 28)) {
      c.extradata = static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!c.extradata) return false;
      std::memcpy(c.extradata, extra.data(), extra.size());
      c.extradata_size = static_cast<int>(extra.size());
    }
    configured = true;
    return true;
  };

  // Besides the decoder's own: the picture held for the frame asked for,
  // and the one that came out for a later frame.
  picture_memory_.held = 2;
  int err = ffmpeg::OpenPictureDecoder(decoder, 1, picture_memory_, configure, &ctx_);
  if (!configured) {
    *why = "out of memory setting up the decoder";
    return false;
  }
  if (err < 0) {
    *why = "cannot open the decoder for '" + FourccText(codec.tag) + "' pictures: " + ffmpeg::ErrorText(err);
    return false;
  }

  if (codec.id == AV_CODEC_ID_MPEG4) bsf_ = ffmpeg::OpenMpeg4Unpacker(*ctx_, AVRational{1, 1});

  // Where decoding may start. Without key-frame flags every chunk is a start
  // only when the codec codes each picture on its own.
  const AVCodecDescriptor* desc = avcodec_descriptor_get(codec.id);
  bool intra_only = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
  if (!s.index->has_key_frame_flags) {
    every_chunk_starts_ = intra_only;
  } else {
    for (std::int32_t c = 0; c < count(); ++c)
      if (chunks_[c].key_frame && chunks_[c].size > 0) keys_.push_back(c);
  }
  failed_.assign(chunks_.size(), false);

  stride_ = (static_cast<std::size_t>(width_) * 3 + 3) & ~std::size_t{3};
  std::size_t image = stride_ * static_cast<std::size_t>(height_);
  bitmap_.reset(static_cast<std::uint8_t*>(av_mallocz(kRowsOffset + image)));
  if (!bitmap_) {
    *why = "out of memory for the decoded picture";
    return false;
  }
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width_;
  h.biHeight = height_;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<DWORD>(image);
  std::memcpy(bitmap_.get() + kHeaderOffset, &h, sizeof h);

  Restart(0);
  return true;
}

bool DecodingGetter::Convert(const AVFrame& f) {
  const ffmpeg::Colour colour = ffmpeg::ColourOf(f);
  const int space = ffmpeg::PictureMatrix(colour, f.width, f.height);
  bool full = colour.range == AVCOL_RANGE_JPEG;
  auto format = WithoutJpegRange(static_cast<AVPixelFormat>(f.format), &full);
  int w = std::min(f.width, width_);
  int h = std::min(f.height, height_);
  if (w <= 0 || h <= 0 || format == AV_PIX_FMT_NONE) return false;
  if (!sws_ || w != sws_width_ || h != sws_height_ || format != sws_format_ ||
      space != sws_space_ || full != sws_full_range_) {
    sws_.reset(sws_getContext(w, h, format, w, h, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws_) return false;
    const int* coefficients = sws_getCoefficients(space);
    sws_setColorspaceDetails(sws_.get(), coefficients, full ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 0,
                             0, 1 << 16, 1 << 16);
    sws_width_ = w;
    sws_height_ = h;
    sws_format_ = format;
    sws_space_ = space;
    sws_full_range_ = full;
    // A decoded picture smaller than the stream's leaves the rest black.
    if (w != width_ || h != height_)
      std::memset(bitmap_.get() + kRowsOffset, 0, stride_ * static_cast<std::size_t>(height_));
  }
  // Write the top row last in memory: bottom-up rows through a negative stride.
  std::uint8_t* rows = bitmap_.get() + kRowsOffset;
  std::uint8_t* dst[4] = {rows + stride_ * static_cast<std::size_t>(height_ - 1), nullptr, nullptr, nullptr};
  int dst_stride[4] = {-static_cast<int>(stride_), 0, 0, 0};
  return sws_scale(sws_.get(), f.data, f.linesize, 0, h, dst, dst_stride) == h;
}

std::unique_ptr<FrameGetter> OpenFfmpegGetter(const PictureStream& s, std::string* why) {
  if (!s.file || !s.index) {
    *why = "the picture stream has no file or index";
    return nullptr;
  }
  const BITMAPINFOHEADER& h = s.header;
  std::int32_t width = h.biWidth;
  std::int32_t height = h.biHeight == INT32_MIN ? 0 : (h.biHeight < 0 ? -h.biHeight : h.biHeight);
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      std::int64_t{width} * height > kMaxPicturePixels) {
    *why = "the picture size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) +
           " cannot be decoded";
    return nullptr;
  }
  PictureCodec codec = FindPictureCodec(h.biCompression, s.handler);
  if (codec.id == AV_CODEC_ID_NONE) {
    std::uint32_t named = h.biCompression != BI_RGB ? h.biCompression : s.handler;
    *why = "no decoder for '" + FourccText(named) + "' pictures";
    return nullptr;
  }
  auto getter = std::make_unique<DecodingGetter>(s, width, height);
  if (!getter->Open(s, codec, why)) return nullptr;
  why->clear();
  return getter;
}

}  // namespace decoding
}  // namespace avi

// The module's one entry point (see avi/decoder_module.h).
extern "C" __attribute__((visibility("default"))) avi::FrameGetter* kestrix_open_decoding_getter(
    int version, const avi::PictureStream* s, std::string* why) {
  static_assert(std::is_same_v<decltype(&kestrix_open_decoding_getter), avi::DecoderModuleEntry>);
  if (version != avi::kDecoderModuleVersion) {
    *why = "the decoder module belongs to another build of kestrix (version " +
           std::to_string(avi::kDecoderModuleVersion) + ", the program wants " +
           std::to_string(version) + ")";
    return nullptr;
  }
  // The program reports skipped frames itself; FFmpeg's own messages about
  // damaged data would only interleave with the progress line.
  av_log_set_level(AV_LOG_QUIET);
  return avi::decoding::OpenFfmpegGetter(*s, why).release();
}
