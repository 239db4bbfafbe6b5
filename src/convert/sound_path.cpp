// The sound path: the first sound stream decoded (the decoder trims encoder
// delay and padding as the stream says), placed on the pictures' timeline,
// mixed and resampled to 8,820 Hz in the target format by libswresample, and
// cut into one block of 980 samples per frame.
//
// Placement works in the input's own samples: sample j of the input belongs
// at time t0 + j / rate. The first decoded sound lands exactly where its
// time says (earlier samples dropped, a late start filled with silence);
// later, a jump in the times of more than kGapTolerance is a gap (filled
// with silence) or an overlap (the repeated samples dropped), and smaller
// jitter (times rounded to the millisecond, as Matroska stores them) is
// left alone. After the sound ends, the blocks hold silence.
//
// A packet the decoder refuses leaves a gap, silence like any other; the
// frames its time span covers are counted once each in `damaged`.
//
// 16-bit sound that is not levelled comes out of libswresample in its final
// format; otherwise libswresample gives floats and SoundOutput levels them
// and rounds them to the target format (8-bit with dither).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "convert/engine_internal.h"
#include "convert/sound_output.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace convert {
namespace {

constexpr int kChunkSamples = 4096;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
constexpr int kMaxChannels = 64;
// Jumps in the sound's times up to this are jitter, not gaps.
constexpr int kGapToleranceMs = 15;

struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

}  // namespace

class SoundPath {
 public:
  SoundPath(int stream, const EngineOptions& options, const Timeline& pictures, std::int32_t frames,
            Ring<SoundSlot>& ring, std::atomic<std::int32_t>& damaged, Faults& faults,
            const std::atomic<bool>& stop)
      : a_(stream), options_(options), pictures_(pictures), frames_(frames), ring_(ring), damaged_(damaged),
        faults_(faults), stop_(stop) {}
  ~SoundPath() {
    if (silence_) av_freep(&silence_);
  }

  bool Open(const std::string& name, const AVCodecParameters& par, std::string* why);
  void Run();

  Faults& faults() { return faults_; }
  std::thread thread;

 private:
  bool ReceiveAll();
  void NoteDamage(const AVPacket& p);
  void OnSound(AVFrame* f);
  bool Configure(const AVFrame& f);
  void Feed(const std::uint8_t* const* planes, int samples);
  void FeedSilence(std::int64_t samples);
  void Drain();
  std::size_t OutBytesPerSample() const;
  void Out(int samples);
  void Put(const std::uint8_t* bytes, std::size_t size);
  void PadToEnd();
  bool Done() const { return block_ >= frames_; }
  // Stopped from outside, or a fault here or in the picture path.
  bool Stopped() const { return stop_.load(std::memory_order_relaxed) || faults_.Get() != kFaultNone; }
  // Raises the fault when `err` says memory ran out; whether it did.
  bool OutOfMemory(int err) {
    if (err != AVERROR(ENOMEM)) return false;
    faults_.Raise(kFaultNoMemory);
    return true;
  }
  void Decode();

  FormatPtr input_;
  const int a_;
  AVStream* st_ = nullptr;
  const EngineOptions options_;
  const Timeline pictures_;
  const std::int32_t frames_;
  Ring<SoundSlot>& ring_;
  std::atomic<std::int32_t>& damaged_;
  Faults& faults_;
  const std::atomic<bool>& stop_;
  std::int32_t damaged_to_ = 0;  // frames before this are counted

  CodecPtr ctx_;
  PacketPtr packet_;
  FramePtr frame_;
  std::unique_ptr<SwrContext, SwrFree> swr_;
  AVChannelLayout out_layout_{};
  AVSampleFormat out_format_ = AV_SAMPLE_FMT_U8;
  std::uint8_t silence_byte_ = 0x80;
  bool finishing_ = false;  // swr gives floats, and output_ finishes them
  SoundOutput output_;

  // The input as swr takes it now.
  int in_rate_ = 0;
  int in_format_ = -1;
  AVChannelLayout in_layout_{};
  bool configured_ = false;
  bool placed_ = false;           // the first sound has been placed
  std::int64_t next_j_ = 0;       // input samples since t0 accounted for
  std::int64_t out_samples_ = 0;  // output samples produced
  std::uint8_t* silence_ = nullptr;
  int silence_format_ = -1, silence_channels_ = 0;
  std::vector<std::uint8_t> out_;

  // The block being filled.
  SoundSlot* slot_ = nullptr;
  std::size_t fill_ = 0;
  std::int32_t block_ = 0;
};

bool SoundPath::Open(const std::string& name, const AVCodecParameters& par, std::string* why) {
  // The streams' parameters are known already: reading them again would
  // decode the pictures a second time, at the cost of their memory.
  auto found = [this, &par] {
    return input_ && a_ < static_cast<int>(input_->nb_streams) &&
           input_->streams[a_]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
           input_->streams[a_]->codecpar->codec_id == par.codec_id;
  };
  input_ = OpenInput(name, &stop_, false, why);
  if (!found()) input_ = OpenInput(name, &stop_, true, why);
  if (!found()) {
    if (input_) *why = "its sound stream cannot be found again";
    return false;
  }
  st_ = input_->streams[a_];
  for (unsigned k = 0; k < input_->nb_streams; ++k)
    input_->streams[k]->discard = static_cast<int>(k) == a_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
  if (!decoder) {
    *why = "no decoder for its sound";
    return false;
  }
  ctx_.reset(avcodec_alloc_context3(decoder));
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  if (!ctx_ || !packet_ || !frame_ || avcodec_parameters_to_context(ctx_.get(), &par) < 0) {
    *why = "not enough memory";
    faults_.Raise(kFaultNoMemory);
    return false;
  }
  ctx_->pkt_timebase = st_->time_base;
  ctx_->thread_count = 1;
  const int err = avcodec_open2(ctx_.get(), decoder, nullptr);
  if (OutOfMemory(err)) {
    *why = FaultText(kFaultNoMemory);
    return false;
  }
  if (err < 0) {
    *why = "cannot open the decoder for its sound: " + AvErrorText(err);
    return false;
  }
  const bool eight_bit = options_.sound != 1;
  if (eight_bit) {
    out_layout_ = AV_CHANNEL_LAYOUT_STEREO;
    silence_byte_ = 0x80;
  } else {
    out_layout_ = AV_CHANNEL_LAYOUT_MONO;
    silence_byte_ = 0;
  }
  finishing_ = eight_bit || options_.level;
  out_format_ = finishing_ ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
  if (finishing_ && !output_.Open(out_layout_.nb_channels, eight_bit, options_.level,
                                  [this](const std::uint8_t* bytes, std::size_t size) { Put(bytes, size); }, why))
    return false;
  return true;
}

void SoundPath::Put(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0 && !Done()) {
    if (!slot_) {
      slot_ = ring_.BeginPut();
      if (!slot_) {
        block_ = frames_;
        return;
      }
      slot_->frame = block_;
      slot_->ok = true;
      fill_ = 0;
    }
    const std::size_t n = std::min(size, slot_->bytes.size() - fill_);
    if (bytes) {
      std::memcpy(slot_->bytes.data() + fill_, bytes, n);
      bytes += n;
    } else {
      std::memset(slot_->bytes.data() + fill_, silence_byte_, n);
    }
    fill_ += n;
    size -= n;
    if (fill_ == slot_->bytes.size()) {
      ring_.EndPut();
      slot_ = nullptr;
      ++block_;
    }
  }
}

bool SoundPath::Configure(const AVFrame& f) {
  AVChannelLayout layout{};
  if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&f.ch_layout) == 0) {
    av_channel_layout_default(&layout, f.ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&layout, &f.ch_layout) < 0) {
    return false;
  }
  const bool same = configured_ && f.sample_rate == in_rate_ && f.format == in_format_ &&
                    av_channel_layout_compare(&layout, &in_layout_) == 0;
  if (same) {
    av_channel_layout_uninit(&layout);
    return true;
  }
  if (f.sample_rate < kMinRate || f.sample_rate > kMaxRate || layout.nb_channels <= 0 ||
      layout.nb_channels > kMaxChannels) {
    av_channel_layout_uninit(&layout);
    return false;
  }
  // What the old set-up still holds comes out first; the new one continues
  // at the same place of the timeline.
  if (configured_) Drain();
  av_channel_layout_uninit(&in_layout_);
  in_layout_ = layout;
  in_rate_ = f.sample_rate;
  in_format_ = f.format;
  SwrContext* s = nullptr;
  int err = swr_alloc_set_opts2(&s, &out_layout_, out_format_, kSampleRate, &in_layout_,
                                static_cast<AVSampleFormat>(in_format_), in_rate_, 0, nullptr);
  if (err >= 0) err = swr_init(s);
  if (err < 0) {
    OutOfMemory(err);
    swr_free(&s);
    swr_.reset();
    configured_ = false;
    return false;
  }
  swr_.reset(s);
  next_j_ = RoundDiv(static_cast<__int128>(out_samples_) * in_rate_, kSampleRate);
  configured_ = true;
  return true;
}

void SoundPath::Feed(const std::uint8_t* const* planes, int samples) {
  const int out_max = swr_get_out_samples(swr_.get(), samples);
  if (out_max < 0) return;
  const std::size_t bytes = static_cast<std::size_t>(out_max) * OutBytesPerSample();
  if (out_.size() < bytes) out_.resize(bytes);
  std::uint8_t* out = out_.data();
  const int n = swr_convert(swr_.get(), &out, out_max, const_cast<const std::uint8_t**>(planes), samples);
  if (n <= 0) {
    OutOfMemory(n);
    return;
  }
  out_samples_ += n;
  Out(n);
}

std::size_t SoundPath::OutBytesPerSample() const {
  return static_cast<std::size_t>(av_get_bytes_per_sample(out_format_)) * out_layout_.nb_channels;
}

void SoundPath::Out(int samples) {
  if (finishing_) {
    // A vector's storage is aligned for any fundamental type.
    output_.Push(reinterpret_cast<const float*>(out_.data()), samples);
  } else {
    Put(out_.data(), static_cast<std::size_t>(samples) * OutBytesPerSample());
  }
}

void SoundPath::FeedSilence(std::int64_t samples) {
  const int channels = in_layout_.nb_channels;
  if (!silence_ || silence_format_ != in_format_ || silence_channels_ != channels) {
    if (silence_) av_freep(&silence_);
    // av_samples_alloc fills one pointer a plane; the planes lie one after
    // another in a single block, which silence_ keeps.
    std::uint8_t* allocated[kMaxChannels] = {};
    if (channels <= 0 || channels > kMaxChannels ||
        OutOfMemory(av_samples_alloc(allocated, nullptr, channels, kChunkSamples,
                                     static_cast<AVSampleFormat>(in_format_), 1)) ||
        !allocated[0])
      return;
    silence_ = allocated[0];
    silence_format_ = in_format_;
    silence_channels_ = channels;
  }
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(in_format_));
  const int bps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(in_format_));
  // Planes of one chunk of silence (planar formats: one plane a channel).
  std::uint8_t* planes[kMaxChannels];
  const int plane_count = planar ? channels : 1;
  for (int c = 0; c < plane_count; ++c) planes[c] = silence_ + static_cast<std::size_t>(c) * kChunkSamples * bps;
  av_samples_set_silence(planes, 0, kChunkSamples, channels, static_cast<AVSampleFormat>(in_format_));
  while (samples > 0 && !Done() && !Stopped()) {
    const int n = static_cast<int>(std::min<std::int64_t>(samples, kChunkSamples));
    Feed(planes, n);
    samples -= n;
    next_j_ += n;
  }
}

void SoundPath::OnSound(AVFrame* f) {
  if (f->nb_samples <= 0 || !Configure(*f)) return;
  std::int64_t j = next_j_;
  const std::int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  if (pts != AV_NOPTS_VALUE && st_->time_base.den > 0 && pictures_.tb.den > 0) {
    // (pts tb_a - t0 tb_v) seconds, in input samples; long double keeps
    // every real timestamp exact to well below a sample, and hostile ones
    // cannot overflow.
    const AVRational a = st_->time_base, v = pictures_.tb;
    const long double seconds = static_cast<long double>(pts) * a.num / a.den -
                                static_cast<long double>(pictures_.t0) * v.num / v.den;
    const long double samples = std::clamp<long double>(seconds * in_rate_, -4e18L, 4e18L);
    j = std::llroundl(samples);
  }
  const std::int64_t tolerance = placed_ ? in_rate_ * kGapToleranceMs / 1000 : 0;
  std::int64_t skip = 0;
  if (j > next_j_ + tolerance) {
    FeedSilence(j - next_j_);
  } else if (j < next_j_ - tolerance) {
    skip = next_j_ - j;
  }
  placed_ = true;
  if (skip >= f->nb_samples) return;
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
  const int channels = f->ch_layout.nb_channels;
  const int bps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
  const int plane_count = planar ? channels : 1;
  if (plane_count > kMaxChannels || bps <= 0) return;
  const std::uint8_t* planes[kMaxChannels];
  for (int k = static_cast<int>(skip); k < f->nb_samples && !Done() && !Stopped(); k += kChunkSamples) {
    const int n = std::min(kChunkSamples, f->nb_samples - k);
    const std::size_t step = static_cast<std::size_t>(k) * bps * (planar ? 1 : channels);
    for (int c = 0; c < plane_count; ++c) planes[c] = f->extended_data[c] + step;
    Feed(planes, n);
    next_j_ += n;
  }
}

void SoundPath::Drain() {
  if (!swr_) return;
  for (int rounds = 0; rounds < 64 && !Done(); ++rounds) {
    const int out_max = std::max(swr_get_out_samples(swr_.get(), 0), 0) + 64;
    const std::size_t bytes = static_cast<std::size_t>(out_max) * OutBytesPerSample();
    if (out_.size() < bytes) out_.resize(bytes);
    std::uint8_t* out = out_.data();
    const int n = swr_convert(swr_.get(), &out, out_max, nullptr, 0);
    if (n <= 0) break;
    out_samples_ += n;
    Out(n);
  }
}

// False when the decoder reports an error.
bool SoundPath::ReceiveAll() {
  while (!Done() && !Stopped()) {
    const int err = avcodec_receive_frame(ctx_.get(), frame_.get());
    if (OutOfMemory(err)) return true;
    if (err < 0) return err == AVERROR(EAGAIN) || err == AVERROR_EOF;
    OnSound(frame_.get());
    av_frame_unref(frame_.get());
  }
  return true;
}

// The frames whose sound lies within packet p's time span, from t0 on; a
// packet without a time is taken to follow the sound produced so far.
void SoundPath::NoteDamage(const AVPacket& p) {
  const AVRational a = st_->time_base, v = pictures_.tb;
  if (a.num <= 0 || a.den <= 0 || v.num <= 0 || v.den <= 0) return;
  const long double span = p.duration > 0 ? static_cast<long double>(p.duration) * a.num / a.den : 0.0L;
  long double from = static_cast<long double>(out_samples_) / kSampleRate;
  if (p.pts != AV_NOPTS_VALUE)
    from = static_cast<long double>(p.pts) * a.num / a.den - static_cast<long double>(pictures_.t0) * v.num / v.den;
  const long double to = span > 0 ? from + span : from + 1.0L / kFramesPerSecond;
  const long double first = std::clamp<long double>(std::floor(from * kFramesPerSecond), 0, frames_);
  const long double end = std::clamp<long double>(std::ceil(to * kFramesPerSecond), 0, frames_);
  const std::int32_t begin = std::max(static_cast<std::int32_t>(first), damaged_to_);
  if (static_cast<std::int32_t>(end) <= begin) return;
  damaged_ += static_cast<std::int32_t>(end) - begin;
  damaged_to_ = static_cast<std::int32_t>(end);
}

void SoundPath::PadToEnd() {
  while (!Done() && !Stopped()) {
    const std::size_t left = slot_ ? slot_->bytes.size() - fill_ : static_cast<std::size_t>(kSoundBlockBytes);
    Put(nullptr, left);
  }
}

void SoundPath::Run() {
  try {
    Decode();
  } catch (const std::bad_alloc&) {
    faults_.Raise(kFaultNoMemory);
  }
  ring_.Finish();
  av_channel_layout_uninit(&in_layout_);
}

void SoundPath::Decode() {
  int again = 0;
  while (!Done() && !Stopped()) {
    const int err = av_read_frame(input_.get(), packet_.get());
    // "Try again" a great many times in a row is a file that never ends.
    if (err == AVERROR(EAGAIN) && ++again < 10000) continue;
    if (OutOfMemory(err) || err < 0) break;
    again = 0;
    if (packet_->stream_index == a_) {
      bool decoded = true;
      int sent = avcodec_send_packet(ctx_.get(), packet_.get());
      if (sent == AVERROR(EAGAIN)) {
        decoded = ReceiveAll();
        sent = avcodec_send_packet(ctx_.get(), packet_.get());
      }
      decoded = ReceiveAll() && decoded;
      if (OutOfMemory(sent)) break;
      if (!decoded || (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)) NoteDamage(*packet_);
    }
    av_packet_unref(packet_.get());
  }
  av_packet_unref(packet_.get());
  if (!Done() && !Stopped()) {
    avcodec_send_packet(ctx_.get(), nullptr);
    ReceiveAll();
    Drain();
    if (finishing_) output_.Flush();
  }
  PadToEnd();
}

SoundPathPtr OpenSoundPath(const std::string& name, int stream, const AVCodecParameters& par,
                           const EngineOptions& options,
                           const Timeline& pictures, std::int32_t frames, Ring<SoundSlot>& ring,
                           std::atomic<std::int32_t>& damaged, Faults& faults, const std::atomic<bool>& stop,
                           std::string* why) {
  SoundPathPtr path(new (std::nothrow) SoundPath(stream, options, pictures, frames, ring, damaged, faults, stop));
  if (!path) {
    *why = "not enough memory";
    faults.Raise(kFaultNoMemory);
    return nullptr;
  }
  if (!path->Open(name, par, why)) return nullptr;
  return path;
}

bool StartSoundPath(SoundPath& path, std::string* why) {
  return StartThread(path.thread, [&path] { path.Run(); }, path.faults(), why);
}

void JoinSoundPath(SoundPath& path) {
  if (path.thread.joinable()) path.thread.join();
}

void DeleteSoundPath(SoundPath* path) {
  if (path) JoinSoundPath(*path);
  delete path;
}

}  // namespace convert
