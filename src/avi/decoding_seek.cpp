// Where the decoding getter starts decoding for the frame asked for, and the
// picture it answers (see decoding_getter.h).
#include <algorithm>

#include "avi/decoding_getter.h"

namespace avi {
namespace decoding {

std::int32_t DecodingGetter::StartBefore(std::int32_t i) const {
  if (every_chunk_starts_) {
    while (i > 0 && chunks_[i].size == 0) --i;
    return i;
  }
  auto it = std::upper_bound(keys_.begin(), keys_.end(), i);
  return it == keys_.begin() ? 0 : *std::prev(it);
}

void DecodingGetter::Restart(std::int32_t k) {
  avcodec_flush_buffers(ctx_.get());
  if (bsf_) av_bsf_flush(bsf_.get());
  while (!ready_.empty()) {
    GiveBack(std::move(ready_.front().frame));
    ready_.pop_front();
  }
  GiveBack(std::move(held_.frame));
  held_.position = -1;
  next_chunk_ = k;
  sent_end_ = false;
  ended_ = false;
  send_palette_ = !palette_.empty();
  last_sent_chunk_ = -1;
  last_trigger_ = -1;
  last_position_ = -1;
  answered_ = -1;
  shown_ = -1;
}

void DecodingGetter::DecodeUpTo(std::int32_t i) {
  for (;;) {
    while (!ready_.empty() && ready_.front().position <= i) {
      GiveBack(std::move(held_.frame));
      held_ = std::move(ready_.front());
      ready_.pop_front();
      if (held_.position == i) return;
    }
    if (!ready_.empty()) return;  // the next picture belongs to a later frame
    // Nothing has come out for frame i within the decoder's reach: it has
    // no picture of its own.
    if (next_chunk_ > i + kReorderReach && !sent_end_) return;
    if (!Feed()) return;
  }
}

const std::uint8_t* DecodingGetter::Answer(std::int32_t i) {
  answered_ = i;
  if (held_.frame && held_.position > shown_) {
    bool ok = Convert(*held_.frame);
    std::int32_t position = held_.position;
    GiveBack(std::move(held_.frame));
    held_.position = -1;
    if (!ok) {
      shown_ = -1;
      return nullptr;
    }
    shown_ = position;
  }
  if (shown_ < 0) return nullptr;
  // A frame without a picture of its own repeats the one before it, unless
  // its own chunk was unreadable or undecodable.
  if (shown_ < i && failed_[i]) return nullptr;
  return bitmap_.get() + kHeaderOffset;
}

const std::uint8_t* DecodingGetter::Get(std::int32_t i) {
  if (i < 0 || i >= count()) return nullptr;
  if (i == answered_ || (shown_ >= 0 && shown_ <= i && i < answered_)) {
    if (shown_ < 0 || (shown_ < i && failed_[i])) return nullptr;
    return bitmap_.get() + kHeaderOffset;
  }
  std::int32_t start = StartBefore(i);
  // Carry on from where decoding stands unless that means going back or
  // decoding past a key frame that could be started from instead.
  bool forward = i > answered_ && start <= next_chunk_;
  if (!forward) {
    // Start from the latest key frame. When its first picture lies past
    // frame i (pictures shown before the key frame but coded after it, which
    // cannot be decoded from it), go back one key frame more, a few times at
    // most. Only the first picture is waited for, and not beyond the
    // decoder's reordering reach past frame i, so that a stretch of
    // undecodable chunks does not cost a decode of the rest of the movie.
    for (int attempt = 0;; ++attempt) {
      Restart(start);
      while (ready_.empty() && next_chunk_ <= i + kReorderReach && Feed()) {
      }
      bool past = !ready_.empty() && ready_.front().position > i;
      if (!past || start == 0 || attempt == kMaxStepsBack) break;
      std::int32_t earlier = StartBefore(start - 1);
      if (earlier >= start) break;
      start = earlier;
    }
  }
  DecodeUpTo(i);
  return Answer(i);
}

}  // namespace decoding
}  // namespace avi
