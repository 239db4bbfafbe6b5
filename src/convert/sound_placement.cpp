// The sound path's placing of the decoded sound on the pictures' timeline,
// its resampling, and the blocks it fills (see sound_path.h).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert/sound_path.h"

namespace convert {

// Copies `bytes` into the ring's blocks, or fills with silence_byte_ when `bytes` is null. A block
// is opened on demand, stamped with block_ as its frame number and handed on only once it is
// exactly full, so a part-filled block stays in slot_ and fill_ between calls. Bytes that arrive
// after the last frame's block are dropped.
void SoundPath::Put(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0 && !Done()) {
    if (!slot_) {
      slot_ = ring_.BeginPut();
      if (!slot_) {
        // With no slot from the ring, block_ = frames_ makes Done() true, so this loop and every
        // caller's loop stop and the remaining bytes are dropped.
        block_ = frames_;
        return;
      }
      slot_->frame = block_;
      slot_->ok = true;
      fill_ = 0;
    }
    // Takes only what fits in the block: 5000 bytes with 1000 free copies 1000 now and carries
    // 4000 into the next block.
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

// Gives false when the frame cannot be taken, and OnSound then skips it. A layout that is
// unspecified or fails its check is replaced by the default layout for the channel count. A frame
// with the same rate, format and layout keeps the existing swr context.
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
  // Rates outside kMinRate..kMaxRate or channel counts outside 1..kMaxChannels are refused, and
  // the old set-up stays as it was.
  if (f.sample_rate < kMinRate || f.sample_rate > kMaxRate || layout.nb_channels <= 0 ||
      layout.nb_channels > kMaxChannels) {
    av_channel_layout_uninit(&layout);
    return false;
  }
  // What the old set-up still holds comes out first; the new one continues
  // at the same place of the timeline.
  if (configured_) Drain();
  // in_layout_ takes over `layout` by struct copy, so `layout` must not be uninitialised after
  // this.
  av_channel_layout_uninit(&in_layout_);
  in_layout_ = layout;
  in_rate_ = f.sample_rate;
  in_format_ = f.format;
  SwrContext* s = nullptr;
  int err = swr_alloc_set_opts2(&s, &out_layout_, out_format_, kSampleRate, &in_layout_,
                                static_cast<AVSampleFormat>(in_format_), in_rate_, 0, nullptr);
  if (err >= 0) err = SetMix(s);
  if (err >= 0) err = swr_init(s);
  // configured_ is cleared so the next frame tries again. Only ENOMEM raises a fault; any other
  // error just skips this frame.
  if (err < 0) {
    OutOfMemory(err);
    swr_free(&s);
    swr_.reset();
    configured_ = false;
    return false;
  }
  swr_.reset(s);
  // Restarts the count of input samples from the output already made, at the new rate. For
  // example, 8,820 output samples at an in_rate_ of 44,100 give next_j_ = 44,100, which is one
  // second in both. __int128 keeps the product from overflowing.
  next_j_ = RoundDiv(static_cast<__int128>(out_samples_) * in_rate_, kSampleRate);
  configured_ = true;
  return true;
}

// Sizes out_ for the most that swr may give for `samples` inputs; out_ only ever grows. A result
// of 0 means swr is still holding the samples, and only ENOMEM among errors raises a fault.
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

// In finishing mode the floats go to output_ to be levelled; otherwise the bytes are already in
// the track's format and go straight into the blocks.
void SoundPath::Out(int samples) {
  if (finishing_) {
    // A vector's storage is aligned for any fundamental type.
    output_.Push(reinterpret_cast<const float*>(out_.data()), samples);
  } else {
    Put(out_.data(), static_cast<std::size_t>(samples) * OutBytesPerSample());
  }
}

// Feeds `samples` input samples of silence in the current input format, advancing next_j_ as real
// sound would. One chunk of kChunkSamples is kept and rebuilt when the format or channel count
// changes. For example, 10,000 samples are fed as 4096, 4096 and 1808.
void SoundPath::FeedSilence(std::int64_t samples) {
  const int channels = in_layout_.nb_channels;
  if (!silence_ || silence_format_ != in_format_ || silence_channels_ != channels) {
    if (silence_) av_freep(&silence_);
    // av_samples_alloc fills one pointer a plane; the planes lie one after
    // another in a single block, which silence_ keeps.
    std::uint8_t* allocated[kMaxChannels] = {};
    // If the channel count is out of range or the allocation fails, nothing is fed and next_j_
    // does not advance.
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
  // Plane c starts c * kChunkSamples * bps bytes in, matching the alignment of 1 given to
  // av_samples_alloc. Packed formats use a single plane that holds all channels interleaved.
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
  decoded_samples_ += f->nb_samples;
  // Sound without a time follows the sound before it, even sound dropped
  // for lying before t0.
  std::int64_t j = placed_ || dropped_to_ == AV_NOPTS_VALUE ? next_j_ : dropped_to_;
  const std::int64_t pts = FrameTime(*f);
  if (pts != AV_NOPTS_VALUE && st_->time_base.den > 0 && pictures_.tb.den > 0)
    j = SoundSampleAt(pts, st_->time_base, pictures_, in_rate_);
  // Before the first placement the tolerance is 0, so the first sound lands exactly. After that,
  // at 48,000 Hz, it is 48000 * 15 / 1000 = 720 samples, and jumps of up to 720 either way are
  // left alone.
  const std::int64_t tolerance = placed_ ? in_rate_ * kGapToleranceMs / 1000 : 0;
  std::int64_t skip = 0;
  // Examples: with next_j_ = 0 and j = 1000, 1000 samples of silence come first. With j = -500,
  // skip = 500 and the frame's first 500 samples are dropped, so its sample 500 lands at next_j_.
  if (j > next_j_ + tolerance) {
    FeedSilence(j - next_j_);
  } else if (j < next_j_ - tolerance) {
    skip = next_j_ - j;
  }
  // Sound wholly before t0 places nothing: the first samples kept land
  // exactly where their time says, however much came before them.
  if (skip >= f->nb_samples) {
    // Once the sound is placed, a frame wholly overlapped is dropped and next_j_ stays where it
    // was.
    if (!placed_) dropped_to_ = SatAdd(j, f->nb_samples);
    return;
  }
  placed_ = true;
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format));
  const int channels = f->ch_layout.nb_channels;
  const int bps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
  const int plane_count = planar ? channels : 1;
  // Such a frame feeds nothing, yet placed_ has already been set.
  if (plane_count > kMaxChannels || bps <= 0) return;
  const std::uint8_t* planes[kMaxChannels];
  for (int k = static_cast<int>(skip); k < f->nb_samples && !Done() && !Stopped(); k += kChunkSamples) {
    const int n = std::min(kChunkSamples, f->nb_samples - k);
    // Byte offset of sample k: in a planar format each plane moves k * bps. In a packed format the
    // single plane moves k * bps * channels, so packed stereo 16-bit at k = 4096 moves 16,384
    // bytes.
    const std::size_t step = static_cast<std::size_t>(k) * bps * (planar ? 1 : channels);
    for (int c = 0; c < plane_count; ++c) planes[c] = f->extended_data[c] + step;
    Feed(planes, n);
    next_j_ += n;
  }
}

// Flushes swr's delayed samples by converting with no input. Each round leaves room for what swr
// reports plus 64, and there are at most 64 rounds. It stops at the first round that yields
// nothing.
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

// Completes the open block, then writes whole silent blocks until the block for every frame has
// been handed on, unless the ring runs out or the path is stopped.
void SoundPath::PadToEnd() {
  while (!Done() && !Stopped()) {
    const std::size_t left = slot_ ? slot_->bytes.size() - fill_ : static_cast<std::size_t>(kSoundBlockBytes);
    Put(nullptr, left);
  }
}

}  // namespace convert
