// The sound path's reading and decoding, and its thread (see sound_path.h).
#include "convert/sound_path.h"

#include <algorithm>
#include <cmath>
#include <new>

extern "C" {
#include <libavutil/opt.h>
}

namespace convert {

bool SoundPath::Open(const std::string& name, const AVCodecParameters& par, std::string* why) {
  input_ = OpenStreamAgain(name, a_, par, &stop_, why);
  if (!input_) return false;
  st_ = input_->streams[a_];
  packet_clock_ = PacketClock(*input_, *st_, 0);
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
  SeekNearStart();
  return true;
}

// A stretch that starts a few seconds or more into the movie: the sound is
// read from a little before its start (by the picture stream's key
// pictures, which every format indexes), the samples before it dropped as
// any before t0 are. Formats whose timestamps may jump are read from their
// beginning, and so is a file that cannot seek.
void SoundPath::SeekNearStart() {
  const bool in_order = !TimesMayJump(*input_);
  if (!in_order || options_.start <= 2 * kSeekBackSeconds || pictures_.tb.den <= 0) return;
  const long double t0 = static_cast<long double>(pictures_.t0) * pictures_.tb.num / pictures_.tb.den;
  const long double target = std::clamp<long double>((t0 - kSeekBackSeconds) * AV_TIME_BASE, -4e18L, 4e18L);
  if (av_seek_frame(input_.get(), -1, std::llroundl(target), AVSEEK_FLAG_BACKWARD) >= 0) packet_clock_.Resume();
}

int SoundPath::SetMix(SwrContext* s) const {
  // libswresample's matrix (centre and surrounds at -3 dB, the LFE left out)
  // adds channels up, so 5.1 mixed to stereo reaches 2.4 times full scale.
  // It scales the matrix down to full scale by itself only when it works
  // in integers; the floats it gives here are scaled alike, so that the
  // mix keeps the movie's level. Levelled, the level rider takes the mix as
  // it comes and holds its peaks itself.
  if (options_.level) return 0;
  return av_opt_set_double(s, "rematrix_maxval", 1.0, 0);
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
  if (p.pts != AV_NOPTS_VALUE) from = SecondsFrom(p.pts, a, pictures_);
  const long double to = span > 0 ? from + span : from + 1.0L / kFramesPerSecond;
  const long double first = std::clamp<long double>(std::floor(from * kFramesPerSecond), 0, frames_);
  const long double end = std::clamp<long double>(std::ceil(to * kFramesPerSecond), 0, frames_);
  const std::int32_t begin = std::max(static_cast<std::int32_t>(first), damaged_to_);
  if (static_cast<std::int32_t>(end) <= begin) return;
  damaged_ += static_cast<std::int32_t>(end) - begin;
  damaged_to_ = static_cast<std::int32_t>(end);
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
  while (!Done() && !Stopped()) {
    const int err = ReadPacket(input_.get(), packet_.get(), stop_);
    if (OutOfMemory(err) || err < 0) break;
    if (packet_->stream_index == a_) {
      packet_clock_.Fix(*packet_);
      const std::int64_t samples_before = decoded_samples_;
      bool decoded = true;
      int sent = avcodec_send_packet(ctx_.get(), packet_.get());
      if (sent == AVERROR(EAGAIN)) {
        decoded = ReceiveAll();
        sent = avcodec_send_packet(ctx_.get(), packet_.get());
      }
      decoded = ReceiveAll() && decoded;
      // The sound decoded from it tells where the next packet belongs
      // (packets of a transport stream read without parsing state no
      // duration of their own).
      if (in_rate_ > 0)
        packet_clock_.Lasted(av_rescale_q(decoded_samples_ - samples_before, AVRational{1, in_rate_}, st_->time_base));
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
