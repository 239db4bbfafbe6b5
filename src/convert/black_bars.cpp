#include "convert/black_bars.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ffmpeg/decoder.h"
#include "ffmpeg/frame_colour.h"
#include "convert/engine_internal.h"

extern "C" {
#include <libavutil/cpu.h>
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
// Searchers at most, each with an input and a decoder of its own.
constexpr int kMaxSearchers = 4;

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

// Where a sampled keyframe is in the file: two samples that land on the
// same keyframe decode it once.
struct KeyPlace {
  std::int64_t pos, pts, dts;
  bool operator==(const KeyPlace&) const = default;
};

// What the samples share: their times, which to take next, the keyframes
// taken, and each sample's bars (none for a sample that found no picture of
// its own).
class Samples {
 public:
  // Everything is allocated here, so the searchers allocate nothing.
  // `bytes`: the times are places in the file, in bytes.
  Samples(std::vector<std::int64_t> times, bool bytes)
      : times_(std::move(times)), bytes_(bytes), found_(times_.size()) {
    claimed_.reserve(times_.size());
  }
  // The next sample to look at, or -1 when all are taken.
  int Next() {
    const int k = next_.fetch_add(1);
    return k < static_cast<int>(times_.size()) ? k : -1;
  }
  std::int64_t Time(int k) const { return times_[static_cast<std::size_t>(k)]; }
  bool bytes() const { return bytes_; }
  // True for the first sample to land on `place`.
  bool Claim(const KeyPlace& place) {
    std::lock_guard lock(mutex_);
    if (std::find(claimed_.begin(), claimed_.end(), place) != claimed_.end()) return false;
    claimed_.push_back(place);
    return true;
  }
  void Found(int k, const Bars& b) { found_[static_cast<std::size_t>(k)] = b; }
  // Read once every searcher has ended.
  const std::vector<std::optional<Bars>>& found() const { return found_; }

 private:
  const std::vector<std::int64_t> times_;  // in the stream's time base, or bytes
  const bool bytes_;
  std::atomic<int> next_{0};
  std::mutex mutex_;
  std::vector<KeyPlace> claimed_;
  std::vector<std::optional<Bars>> found_;  // each written by one searcher
};

// One searcher: an input of its own and a decoder on one thread, taking
// samples until none is left.
class Searcher {
 public:
  bool Open(const std::string& name, int stream, const AVCodecParameters& par, const std::atomic<bool>& stop) {
    std::string why;
    f_ = OpenStreamAgain(name, stream, par, &stop, &why);
    const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!f_ || !decoder || !packet_ || !frame_) return false;
    stream_ = stream;
    const AVRational time_base = f_->streams[stream]->time_base;
    auto configure = [&par, time_base](AVCodecContext& c) {
      if (avcodec_parameters_to_context(&c, &par) < 0) return false;
      c.pkt_timebase = time_base;
      c.max_pixels = kMaxPicturePixels;
      // Only keyframes are decoded, and the deblocking does not move a bar.
      c.skip_frame = AVDISCARD_NONKEY;
      c.skip_loop_filter = AVDISCARD_ALL;
      return true;
    };
    return ffmpeg::OpenPictureDecoder(decoder, 1, memory_, configure, &ctx_) >= 0;
  }

  void Run(Samples& samples, const std::atomic<bool>& stop) {
    for (int k = samples.Next(); k >= 0 && !stop.load(std::memory_order_relaxed); k = samples.Next()) {
      if (!KeyPacket(samples.Time(k), samples.bytes(), stop)) continue;
      const bool mine = samples.Claim({packet_->pos, packet_->pts, packet_->dts});
      Bars b;
      if (mine && Decode() && PictureBars(*frame_, &b)) samples.Found(k, b);
      av_packet_unref(packet_.get());
      av_frame_unref(frame_.get());
    }
  }

 private:
  // Reads into packet_ the keyframe at or before `target` (the stream's
  // time base), or with `bytes` the first one after that place in the
  // file; false when none comes.
  bool KeyPacket(std::int64_t target, bool bytes, const std::atomic<bool>& stop) {
    const int sought = bytes ? av_seek_frame(f_.get(), -1, target, AVSEEK_FLAG_BYTE)
                             : avformat_seek_file(f_.get(), stream_, INT64_MIN, target, target, 0);
    if (sought < 0) return false;
    for (int packets = 0; packets < kMaxPacketsPerSample;) {
      if (ReadPacket(f_.get(), packet_.get(), stop) < 0) break;
      if (packet_->stream_index == stream_) {
        ++packets;
        if (packet_->flags & AV_PKT_FLAG_KEY) return true;
      }
      av_packet_unref(packet_.get());
    }
    return false;
  }

  // Decodes packet_ alone into frame_; false for no picture, or a damaged one.
  bool Decode() {
    avcodec_flush_buffers(ctx_.get());
    if (avcodec_send_packet(ctx_.get(), packet_.get()) < 0) return false;
    // The one picture, drained out of the decoder at once.
    avcodec_send_packet(ctx_.get(), nullptr);
    return avcodec_receive_frame(ctx_.get(), frame_.get()) >= 0 && frame_->decode_error_flags == 0 &&
           !(frame_->flags & AV_FRAME_FLAG_CORRUPT);
  }

  // Declared first: the decoder's pictures count themselves off it as they go.
  ffmpeg::PictureMemory memory_;
  FormatPtr f_;
  CodecPtr ctx_;
  PacketPtr packet_;
  FramePtr frame_;
  int stream_ = 0;
};

// The times of the samples, in the stream's time base: the middles of
// kBarSamples equal spans of the movie, from its start to the end it
// states, or to where its pictures end in a file that stops short of it.
// In a movie whose times jump, they are not where seeking takes them: the
// middles of kBarSamples equal spans of the file's bytes instead (*bytes
// set).
std::vector<std::int64_t> SampleTimes(const AVFormatContext& probe, const MovieClock& clock, bool* bytes) {
  std::int64_t start = clock.start, length = 0;
  *bytes = clock.jumps > 0 && probe.pb && avio_size(probe.pb) > 0;
  if (*bytes) {
    start = 0;
    length = avio_size(probe.pb);
  } else {
    const std::int64_t end = clock.stops_short() ? clock.end : clock.stated_end;
    if (end != AV_NOPTS_VALUE) length = std::max<std::int64_t>(SatAdd(end, -start), 0);
  }
  std::vector<std::int64_t> times;
  for (int k = 0; k < kBarSamples; ++k)
    times.push_back(
        SatAdd(start, static_cast<std::int64_t>((static_cast<__int128>(length) * (2 * k + 1)) / (2 * kBarSamples))));
  return times;
}

}  // namespace

Bars FindBars(const std::string& name, const AVFormatContext& probe, int stream, const MovieClock& clock,
              int max_threads, const std::atomic<bool>& stop) {
  Bars none;
  const AVCodecParameters& par = *probe.streams[stream]->codecpar;
  // A searcher a core (at most kMaxSearchers), the calling thread being the
  // first, each with its own input and a decoder on one thread. A searcher
  // that cannot be set up or started leaves its samples to the others.
  const int wanted = max_threads == 1 ? 1 : std::clamp(av_cpu_count(), 1, kMaxSearchers);
  bool bytes = false;
  std::vector<std::int64_t> times = SampleTimes(probe, clock, &bytes);
  Samples samples(std::move(times), bytes);
  std::vector<Searcher> searchers(static_cast<std::size_t>(wanted));
  auto search = [&samples, &stop, &name, stream, &par](Searcher& s) {
    try {
      if (s.Open(name, stream, par, stop)) s.Run(samples, stop);
    } catch (const std::exception&) {  // no memory: the others search
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(searchers.size());
  for (std::size_t k = 1; k < searchers.size(); ++k) {
    try {
      threads.emplace_back(search, std::ref(searchers[k]));
    } catch (const std::exception&) {  // no thread, or no memory for one
      break;
    }
  }
  search(searchers[0]);
  for (std::thread& t : threads) t.join();

  Bars found;
  int pictures = 0;
  for (const std::optional<Bars>& b : samples.found()) {
    if (!b || b->top == b->height) continue;  // no picture of its own, or black all over
    if (pictures > 0 && (b->width != found.width || b->height != found.height)) return none;
    found = pictures == 0 ? *b
                          : Bars{std::min(found.top, b->top), std::min(found.bottom, b->bottom),
                                 std::min(found.left, b->left), std::min(found.right, b->right), b->width, b->height};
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
