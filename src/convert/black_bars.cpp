#include "convert/black_bars.h"

#include <algorithm>
#include <vector>

#include "ffmpeg/frame_colour.h"
#include "convert/engine_internal.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace convert {
namespace {

// Luma at most this far over black (on the 8-bit scale) counts as black:
// compression leaves black bars a few steps off black.
constexpr int kBlackMargin = 10;
// A line is black when at most 1 in 50 of its pixels is not.
constexpr int kStrayPerLine = 50;
// Packets read after a seek before the picture at it is given up.
constexpr int kMaxPacketsPerSample = 64;

// Reads the luma of a planar YUV (or grey) picture.
class Luma {
 public:
  bool Open(const AVFrame& f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                           AV_PIX_FMT_FLAG_HWACCEL)) ||
        d->nb_components < 1 || d->comp[0].plane != 0 || d->comp[0].depth < 8 || d->comp[0].depth > 16 ||
        !f.data[0] || f.linesize[0] <= 0)
      return false;
    data_ = f.data[0];
    linesize_ = f.linesize[0];
    step_ = d->comp[0].step;
    offset_ = d->comp[0].offset;
    wide_ = d->comp[0].depth > 8;
    big_endian_ = (d->flags & AV_PIX_FMT_FLAG_BE) != 0;
    shift_ = d->comp[0].depth - 8;
    bool full = ffmpeg::RawValue(f.color_range) == AVCOL_RANGE_JPEG;
    ffmpeg::WithoutJpegRange(static_cast<AVPixelFormat>(f.format), &full);
    black_ = (full ? 0 : 16) + kBlackMargin;
    return true;
  }
  bool Dark(int x, int y) const {
    const std::uint8_t* p = data_ + static_cast<std::ptrdiff_t>(y) * linesize_ + x * step_ + offset_;
    int v = *p;
    if (wide_) v = big_endian_ ? (p[0] << 8 | p[1]) : (p[0] | p[1] << 8);
    return (v >> shift_) <= black_;
  }

 private:
  const std::uint8_t* data_ = nullptr;
  int linesize_ = 0, step_ = 1, offset_ = 0, shift_ = 0, black_ = 26;
  bool wide_ = false, big_endian_ = false;
};

}  // namespace

bool PictureBars(const AVFrame& f, Bars* bars) {
  Luma luma;
  if (f.width <= 0 || f.height <= 0 || !luma.Open(f)) return false;
  const int w = f.width, h = f.height;
  auto row_black = [&](int y) {
    int stray = 0, seen = 0;
    for (int x = 0; x < w; x += 2, ++seen) stray += !luma.Dark(x, y);
    return stray * kStrayPerLine <= seen;
  };
  auto column_black = [&](int x) {
    int stray = 0, seen = 0;
    for (int y = 0; y < h; y += 2, ++seen) stray += !luma.Dark(x, y);
    return stray * kStrayPerLine <= seen;
  };
  Bars b;
  b.width = w;
  b.height = h;
  while (b.top < h && row_black(b.top)) ++b.top;
  if (b.top == h) {
    b.bottom = h;
    b.left = b.right = w;
    *bars = b;
    return true;
  }
  while (b.bottom < h - b.top && row_black(h - 1 - b.bottom)) ++b.bottom;
  while (b.left < w && column_black(b.left)) ++b.left;
  while (b.right < w - b.left && column_black(w - 1 - b.right)) ++b.right;
  *bars = b;
  return true;
}

namespace {

// Decodes the picture at the keyframe at or before `target` (the stream's
// time base); false when none comes.
bool SamplePicture(AVFormatContext* f, AVCodecContext* ctx, int stream, std::int64_t target, AVPacket* packet,
                   AVFrame* frame, const std::atomic<bool>& stop) {
  avcodec_flush_buffers(ctx);
  if (avformat_seek_file(f, stream, INT64_MIN, target, target, 0) < 0) return false;
  for (int packets = 0; packets < kMaxPacketsPerSample && !stop.load(std::memory_order_relaxed);) {
    const int err = av_read_frame(f, packet);
    if (err == AVERROR(EAGAIN)) continue;
    if (err < 0) break;
    const bool mine = packet->stream_index == stream;
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (mine) ++packets;
    if (mine && key && avcodec_send_packet(ctx, packet) >= 0) {
      av_packet_unref(packet);
      // The one picture, drained out of the decoder at once.
      avcodec_send_packet(ctx, nullptr);
      const bool got = avcodec_receive_frame(ctx, frame) >= 0;
      return got && frame->decode_error_flags == 0 && !(frame->flags & AV_FRAME_FLAG_CORRUPT);
    }
    av_packet_unref(packet);
  }
  return false;
}

}  // namespace

Bars FindBars(const std::string& name, int stream, const AVCodecParameters& par, const std::atomic<bool>& stop) {
  Bars none;
  std::string why;
  FormatPtr f = OpenInput(name, &stop, false, &why);
  if (!f || stream >= static_cast<int>(f->nb_streams) || f->streams[stream]->codecpar->codec_id != par.codec_id)
    return none;
  for (unsigned k = 0; k < f->nb_streams; ++k)
    f->streams[k]->discard = static_cast<int>(k) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVStream* st = f->streams[stream];
  const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
  CodecPtr ctx(decoder ? avcodec_alloc_context3(decoder) : nullptr);
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!ctx || !packet || !frame || avcodec_parameters_to_context(ctx.get(), &par) < 0) return none;
  ctx->pkt_timebase = st->time_base;
  ctx->thread_count = 1;
  ctx->max_pixels = kMaxPicturePixels;
  // Only keyframes are decoded, and the deblocking does not move a bar.
  ctx->skip_frame = AVDISCARD_NONKEY;
  ctx->skip_loop_filter = AVDISCARD_ALL;
  if (avcodec_open2(ctx.get(), decoder, nullptr) < 0) return none;

  // The span of the movie, in the stream's time base.
  std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  std::int64_t length = st->duration;
  if (length <= 0 && f->duration > 0) length = av_rescale_q(f->duration, AV_TIME_BASE_Q, st->time_base);
  if (length <= 0) length = 0;
  Bars found;
  int pictures = 0;
  std::vector<std::int64_t> seen;
  for (int k = 0; k < kBarSamples && !stop.load(std::memory_order_relaxed); ++k) {
    const std::int64_t target = SatAdd(start, static_cast<std::int64_t>(
                                                  (static_cast<__int128>(length) * (2 * k + 1)) / (2 * kBarSamples)));
    if (!SamplePicture(f.get(), ctx.get(), stream, target, packet.get(), frame.get(), stop)) continue;
    const std::int64_t at = frame->best_effort_timestamp;
    const bool again = std::find(seen.begin(), seen.end(), at) != seen.end();
    seen.push_back(at);
    Bars b;
    const bool read = !again && PictureBars(*frame, &b);
    av_frame_unref(frame.get());
    if (!read || b.top == b.height) continue;  // the same picture, or black all over
    if (pictures > 0 && (b.width != found.width || b.height != found.height)) return none;
    found = pictures == 0 ? b : Bars{std::min(found.top, b.top), std::min(found.bottom, b.bottom),
                                     std::min(found.left, b.left), std::min(found.right, b.right), b.width, b.height};
    ++pictures;
  }
  if (pictures < 2) return none;
  // Whole pairs of lines and columns, and at least a quarter left each way.
  for (int* edge : {&found.top, &found.bottom, &found.left, &found.right}) *edge &= ~1;
  if (found.height - found.top - found.bottom < found.height / 4) found.top = found.bottom = 0;
  if (found.width - found.left - found.right < found.width / 4) found.left = found.right = 0;
  return found;
}

}  // namespace convert
