#include "convert/sound_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert/engine_api.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace convert {
namespace {

// Peaks are held under -1 dBFS; the limiter reacts within 5 ms (it looks
// that far ahead) and lets go over 50 ms.
constexpr char kLimiter[] = "alimiter=limit=0.891:attack=5:release=50:level=0:latency=1,aformat=sample_fmts=flt";
// Samples handed to the limiter at a time: one frame's worth.
constexpr int kLimiterChunk = kSamplesPerFrame;
// The quantizer's block: a ninetieth of a second.
constexpr int kQuantBlock = LevelRider::kBlockSamples;
// The dither's fixed seed.
constexpr std::uint64_t kDitherSeed = 0x9E3779B97F4A7C15u;

// The dither of sample `index` (frames times channels, counted from the
// first): a function of its place alone, so the same sound at the same
// place gets the same dither whatever came before it. The mixing is
// SplitMix64's finaliser.
double Dither(std::uint64_t index) {
  std::uint64_t z = index * kDitherSeed + kDitherSeed;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  // Two uniform numbers; their difference is triangular over (-1, 1) steps.
  return (static_cast<double>(z & 0xFFFFFFu) - static_cast<double>((z >> 32) & 0xFFFFFFu)) / double(1 << 24);
}

}  // namespace

bool SoundOutput::Open(int channels, bool eight_bit, bool level, Sink sink, std::string* why) {
  channels_ = channels;
  eight_bit_ = eight_bit;
  sink_ = std::move(sink);
  block_.assign(static_cast<std::size_t>(kQuantBlock) * channels_, 0.0f);
  bytes_.assign(static_cast<std::size_t>(kQuantBlock) * channels_ * 2, 0);
  if (!level) return true;
  rider_ = std::make_unique<LevelRider>(channels_, [this](std::span<const float> s, int n) { ToLimiter(s, n); });
  if (!limiter_.OpenAudio(kSampleRate, channels_, kLimiter, why)) return false;
  pool_.reset(av_buffer_pool_init(static_cast<std::size_t>(kLimiterChunk) * channels_ * sizeof(float), nullptr));
  to_limiter_.reset(av_frame_alloc());
  from_limiter_.reset(av_frame_alloc());
  if (!pool_ || !to_limiter_ || !from_limiter_) {
    *why = "out of memory";
    return false;
  }
  return true;
}

void SoundOutput::Push(const float* interleaved, int frames) {
  if (rider_) {
    rider_->Push(interleaved, frames);
  } else {
    Quantize(interleaved, frames);
  }
}

void SoundOutput::Flush() {
  if (rider_) {
    rider_->Flush();
    SendToLimiter();
    limiter_.Finish();
    PullLimited();
  }
  if (block_fill_ > 0) EndBlock(block_fill_);
  block_fill_ = 0;
}

void SoundOutput::ToLimiter(std::span<const float> samples, int frames) {
  const float* in = samples.data();
  while (frames > 0) {
    AVFrame* f = to_limiter_.get();
    if (to_limiter_fill_ == 0) {
      av_frame_unref(f);
      f->buf[0] = av_buffer_pool_get(pool_.get());
      if (!f->buf[0]) {
        // Out of memory: unlimited rather than lost, so the sound after
        // them stays in step.
        Quantize(in, frames);
        return;
      }
      f->data[0] = f->buf[0]->data;
      f->extended_data = f->data;
      f->format = AV_SAMPLE_FMT_FLT;
      f->sample_rate = kSampleRate;
      if (channels_ == 1) {
        f->ch_layout = AV_CHANNEL_LAYOUT_MONO;
      } else {
        f->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
      }
      f->linesize[0] = static_cast<int>(f->buf[0]->size);
    }
    const int n = std::min(frames, kLimiterChunk - to_limiter_fill_);
    std::memcpy(f->data[0] + static_cast<std::size_t>(to_limiter_fill_) * channels_ * sizeof(float), in,
                static_cast<std::size_t>(n) * channels_ * sizeof(float));
    in += static_cast<std::size_t>(n) * channels_;
    frames -= n;
    to_limiter_fill_ += n;
    if (to_limiter_fill_ == kLimiterChunk) SendToLimiter();
  }
}

void SoundOutput::SendToLimiter() {
  if (to_limiter_fill_ == 0) return;
  AVFrame* f = to_limiter_.get();
  f->nb_samples = to_limiter_fill_;
  f->pts = to_limiter_pts_;
  to_limiter_pts_ += to_limiter_fill_;
  to_limiter_fill_ = 0;
  if (!limiter_.Push(*f)) Quantize(reinterpret_cast<const float*>(f->data[0]), f->nb_samples);
  av_frame_unref(f);
  PullLimited();
}

void SoundOutput::PullLimited() {
  while (limiter_.Pull(from_limiter_.get())) {
    const AVFrame& f = *from_limiter_;
    if (f.format == AV_SAMPLE_FMT_FLT && f.ch_layout.nb_channels == channels_)
      Quantize(reinterpret_cast<const float*>(f.data[0]), f.nb_samples);
  }
  av_frame_unref(from_limiter_.get());
}

void SoundOutput::Quantize(const float* in, int frames) {
  while (frames > 0) {
    const int n = std::min(frames, kQuantBlock - block_fill_);
    std::memcpy(&block_[static_cast<std::size_t>(block_fill_) * channels_], in,
                static_cast<std::size_t>(n) * channels_ * sizeof(float));
    in += static_cast<std::size_t>(n) * channels_;
    frames -= n;
    block_fill_ += n;
    if (block_fill_ == kQuantBlock) {
      EndBlock(kQuantBlock);
      block_fill_ = 0;
    }
  }
}

void SoundOutput::EndBlock(int frames) {
  const std::size_t count = static_cast<std::size_t>(frames) * channels_;
  if (eight_bit_) {
    for (std::size_t k = 0; k < count; ++k) {
      double v = double{block_[k]} * 128.0;
      // A sample on an 8-bit step has nothing to round.
      if (v != std::floor(v)) v += Dither(written_ + k);
      bytes_[k] = static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5) + 128.0, 0.0, 255.0));
    }
    written_ += count;
    sink_(bytes_.data(), count);
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      const double v = std::clamp(std::floor(double{block_[k]} * 32768.0 + 0.5), -32768.0, 32767.0);
      const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
      bytes_[2 * k] = static_cast<std::uint8_t>(s & 0xFF);
      bytes_[2 * k + 1] = static_cast<std::uint8_t>(s >> 8);
    }
    sink_(bytes_.data(), 2 * count);
  }
}

}  // namespace convert
