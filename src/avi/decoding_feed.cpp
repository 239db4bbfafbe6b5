// The chunks the decoding getter sends to the decoder, and the pictures
// that come out (see decoding_getter.h).
#include <algorithm>
#include <cstring>

#include "avi/decoding_getter.h"

extern "C" {
#include <libavcodec/bsf.h>
}

namespace avi {
namespace decoding {

FramePtr DecodingGetter::TakeFrame() {
  if (spare_frames_.empty()) return FramePtr(av_frame_alloc());
  FramePtr f = std::move(spare_frames_.back());
  spare_frames_.pop_back();
  return f;
}

void DecodingGetter::GiveBack(FramePtr f) {
  if (!f) return;
  av_frame_unref(f.get());
  spare_frames_.push_back(std::move(f));
}

std::int32_t DecodingGetter::PositionOf(std::int64_t trigger) const {
  std::int64_t position = trigger - ctx_->has_b_frames;
  position = std::max<std::int64_t>(position, last_position_ + 1);
  return static_cast<std::int32_t>(std::min<std::int64_t>(position, INT32_MAX));
}

void DecodingGetter::Collect(bool draining) {
  for (;;) {
    FramePtr f = TakeFrame();
    if (!f) return;
    int err = avcodec_receive_frame(ctx_.get(), f.get());
    if (err == AVERROR(EAGAIN)) {
      GiveBack(std::move(f));
      return;
    }
    if (err == AVERROR_EOF) {
      GiveBack(std::move(f));
      ended_ = true;
      return;
    }
    if (err < 0) {
      // Decoders that work on their own packet queue report a bad picture
      // here rather than when it was sent.
      GiveBack(std::move(f));
      if (last_sent_chunk_ >= 0 && last_sent_chunk_ < count()) failed_[last_sent_chunk_] = true;
      if (draining) ended_ = true;
      return;
    }
    // While draining, each picture stands for one more chunk after the last.
    std::int64_t trigger = draining ? std::max<std::int64_t>(last_trigger_, last_sent_chunk_) + 1
                                    : std::max<std::int64_t>(last_sent_chunk_, last_trigger_ + 1);
    last_trigger_ = trigger;
    std::int32_t position = PositionOf(trigger);
    last_position_ = position;
    ready_.push_back(Decoded{std::move(f), position});
  }
}

void DecodingGetter::SendToDecoder(AVPacket* packet, std::int32_t chunk) {
  int err = avcodec_send_packet(ctx_.get(), packet);
  if (err == AVERROR(EAGAIN)) {
    Collect(false);
    err = avcodec_send_packet(ctx_.get(), packet);
  }
  if (err < 0 && chunk >= 0 && chunk < count()) failed_[chunk] = true;
  // Any answer but "try again" means the decoder took the packet, even when
  // it could not decode it: it counts towards the decoder's delay.
  if (err != AVERROR(EAGAIN)) last_sent_chunk_ = chunk;
  Collect(false);
}

bool DecodingGetter::Feed() {
  if (ended_) return false;
  if (sent_end_) {
    Collect(true);
    // A decoder that returns nothing more while draining is done.
    if (!ended_ && ready_.empty()) ended_ = true;
    return !ended_ || !ready_.empty();
  }
  // Empty chunks are drop frames: nothing to decode.
  while (next_chunk_ < count() && chunks_[next_chunk_].size == 0) ++next_chunk_;
  if (next_chunk_ >= count()) {
    sent_end_ = true;
    if (bsf_ && av_bsf_send_packet(bsf_.get(), nullptr) >= 0) {
      while (av_bsf_receive_packet(bsf_.get(), filtered_.get()) >= 0) {
        SendToDecoder(filtered_.get(), static_cast<std::int32_t>(filtered_->dts));
        av_packet_unref(filtered_.get());
      }
    }
    avcodec_send_packet(ctx_.get(), nullptr);
    Collect(true);
    return true;
  }
  const std::int32_t c = next_chunk_++;
  const ChunkEntry& e = chunks_[c];
  if (e.size > kMaxChunkBytes) {
    failed_[c] = true;
    return true;
  }
  // Read straight into a reference-counted buffer that the decoder (and the
  // filter, which may keep a picture for later) can hold on to without a
  // copy. The buffer is reused once nobody else holds it.
  int need = static_cast<int>(e.size) + AV_INPUT_BUFFER_PADDING_SIZE;
  if (!chunk_ || !av_buffer_is_writable(chunk_) || chunk_->size < static_cast<std::size_t>(need)) {
    av_buffer_unref(&chunk_);
    chunk_ = av_buffer_alloc(static_cast<std::size_t>(need) + e.size / 2);
    if (!chunk_) {
      failed_[c] = true;
      return true;
    }
  }
  if (!file_.ReadAt(e.offset, std::span<std::uint8_t>(chunk_->data, e.size))) {
    failed_[c] = true;
    return true;
  }
  std::memset(chunk_->data + e.size, 0, AV_INPUT_BUFFER_PADDING_SIZE);

  AVPacket* p = packet_.get();
  av_packet_unref(p);
  p->buf = av_buffer_ref(chunk_);
  if (!p->buf) {
    failed_[c] = true;
    return true;
  }
  p->data = chunk_->data;
  p->size = static_cast<int>(e.size);
  p->pts = c;
  p->dts = c;
  if (e.key_frame) p->flags |= AV_PKT_FLAG_KEY;
  if (send_palette_) {
    if (std::uint8_t* side = av_packet_new_side_data(p, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE)) {
      std::memcpy(side, palette_.data(), AVPALETTE_SIZE);
      send_palette_ = false;
    }
  }
  if (!bsf_) {
    SendToDecoder(p, c);
    av_packet_unref(p);
    return true;
  }
  if (av_bsf_send_packet(bsf_.get(), p) < 0) {
    failed_[c] = true;
    av_packet_unref(p);
    return true;
  }
  while (av_bsf_receive_packet(bsf_.get(), filtered_.get()) >= 0) {
    SendToDecoder(filtered_.get(), static_cast<std::int32_t>(filtered_->dts));
    av_packet_unref(filtered_.get());
  }
  return true;
}

}  // namespace decoding
}  // namespace avi
