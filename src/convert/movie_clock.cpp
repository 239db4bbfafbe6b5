// The movie's clock (see movie_clock.h).
#include "convert/movie_clock.h"

#include <algorithm>
#include <cmath>

#include "convert/engine_api.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

namespace convert {

// On overflow the result takes the side b pushed towards, since a + b can only overflow upwards
// when b > 0: SatAdd(INT64_MAX, 1) is INT64_MAX.
std::int64_t SatAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

namespace {

// a - b overflows upwards only when b < 0, so a negative b saturates to INT64_MAX and a positive
// one to INT64_MIN.
std::int64_t SatSub(std::int64_t a, std::int64_t b) {
  std::int64_t difference;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? INT64_MAX : INT64_MIN;
}

// Rejects zero and negative parts, so a base of {1, 0} or {0, 1} is never divided by or rescaled
// with.
bool Valid(AVRational q) { return q.num > 0 && q.den > 0; }

}  // namespace

// Gives AV_NOPTS_VALUE when the packet carries neither time, because the DTS is then returned as
// it stands.
std::int64_t PacketTime(const AVPacket& p) { return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts; }

std::int64_t FrameTime(const AVFrame& f) {
  return f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
}

std::int64_t Timeline::FirstFrameFrom(std::int64_t pts) const {
  // An unusable base puts every time at frame 0.
  if (tb.den <= 0) return 0;
  // With tb 1/90000 and t0 = 1000, pts 1001 gives since = 1, which rounds up to frame 1; pts 999
  // gives since = -1, which rounds up to frame 0.
  const std::int64_t since = SatSub(pts, t0);
  // Rounded up, on both sides of t0; av_rescale_q_rnd answers INT64_MIN
  // for what int64 cannot hold.
  std::int64_t frame = av_rescale_q_rnd(since, tb, AVRational{1, kFramesPerSecond}, AV_ROUND_UP);
  // A negative overflow stays INT64_MIN, and the clamp below turns it into INT32_MIN.
  if (frame == INT64_MIN && since > 0) frame = INT64_MAX;
  return std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX);
}

long double SecondsFrom(std::int64_t pts, AVRational tb, const Timeline& pictures) {
  // long double keeps every real timestamp exact to well below a sample,
  // and hostile ones cannot overflow it.
  const AVRational v = pictures.tb;
  // Both times are taken to seconds before subtracting. With t0 = 1 s on a 1/90000 base and sound
  // at 48480 in 1/48000, this gives 0.01 s, which is sample 441 at 44100.
  return static_cast<long double>(pts) * tb.num / tb.den - static_cast<long double>(pictures.t0) * v.num / v.den;
}

std::int64_t SoundSampleAt(std::int64_t pts, AVRational tb, const Timeline& pictures, int rate) {
  // ±4e18 lies inside int64, so llroundl always has a value it can return.
  const long double samples = std::clamp<long double>(SecondsFrom(pts, tb, pictures) * rate, -4e18L, 4e18L);
  return std::llroundl(samples);
}

bool TimesMayJump(const AVFormatContext& format) {
  return format.iformat && (format.iformat->flags & AVFMT_TS_DISCONT);
}

PacketClock::PacketClock(const AVFormatContext& format, const AVStream& st, std::int64_t one)
    : PacketClock(TimesMayJump(format), st.time_base, one) {}

// When the clock is inactive, threshold_ and tenth_ stay 0; they are only read under active_.
PacketClock::PacketClock(bool jumps, AVRational tb, std::int64_t one) : active_(jumps && Valid(tb)), one_(one) {
  if (!active_) return;
  // 10 s on MPEG's 1/90000 clock is 900000; the tenth below is 9000.
  threshold_ = av_rescale_q(std::int64_t{kJumpSeconds} * AV_TIME_BASE, AV_TIME_BASE_Q, tb);
  tenth_ = av_rescale_q(AV_TIME_BASE / 10, AV_TIME_BASE_Q, tb);
}

bool PacketClock::Fix(AVPacket& p) {
  const bool made_up =
      p.dts == AV_NOPTS_VALUE && p.pts == AV_NOPTS_VALUE && one_ > 0 && next_dts_ != AV_NOPTS_VALUE;
  // Where the stream is heading is where the jumps have taken it.
  if (made_up) p.dts = SatAdd(next_dts_, -offset_);
  bool jumped = false;
  if (active_ && p.dts != AV_NOPTS_VALUE && next_dts_ != AV_NOPTS_VALUE) {
    const std::int64_t dts = SatAdd(p.dts, offset_);
    const std::int64_t delta = SatSub(dts, next_dts_);
    // Joined recordings both starting at 126000, 25 pictures apart: the second's first packet is
    // 90000 short of 216000, which is within the threshold, but it lies behind last_dts_ by more
    // than a tenth, so it counts as a jump.
    if (delta > threshold_ || delta < -threshold_ || SatAdd(dts, tenth_) < last_dts_) {
      // Afterwards this packet sits exactly on next_dts_; in the example offset_ grows by 90000.
      offset_ = SatSub(offset_, delta);
      ++jumps_;
      jumped = true;
    }
  }
  if (p.pts != AV_NOPTS_VALUE) p.pts = SatAdd(p.pts, offset_);
  last_packet_dts_ = p.dts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : SatAdd(p.dts, offset_);
  if (p.dts == AV_NOPTS_VALUE) {
    // Without a time, it still moves the stream on by its duration.
    if (next_dts_ != AV_NOPTS_VALUE && p.duration > 0) next_dts_ = SatAdd(next_dts_, p.duration);
    // No DTS could be made up, so last_dts_ and step_ are left as they were.
    return made_up;
  }
  p.dts = last_packet_dts_;
  // A packet that states no duration (several sound frames in one packet
  // of the container's own, not yet parsed): as long as the step before.
  if (!jumped && !made_up && last_dts_ != AV_NOPTS_VALUE && p.dts > last_dts_) step_ = SatSub(p.dts, last_dts_);
  // The maximum keeps a small step back (within a tenth) from lowering the mark that later packets
  // are checked against.
  last_dts_ = last_dts_ == AV_NOPTS_VALUE ? p.dts : std::max(last_dts_, p.dts);
  // step_ is still 0 for the first packet when neither duration is known.
  next_dts_ = SatAdd(p.dts, p.duration > 0 ? p.duration : one_ > 0 ? one_ : step_);
  return made_up;
}

// Replaces the heading Fix derived from the last packet's DTS; when that packet had none, the
// heading is moved on instead.
void PacketClock::Lasted(std::int64_t duration) {
  if (duration <= 0) return;
  if (last_packet_dts_ != AV_NOPTS_VALUE) {
    next_dts_ = SatAdd(last_packet_dts_, duration);
  } else if (next_dts_ != AV_NOPTS_VALUE) {
    next_dts_ = SatAdd(next_dts_, duration);
  }
}

bool MovieClock::stops_short() const {
  if (!stream_states_length || end == AV_NOPTS_VALUE || stated_end == AV_NOPTS_VALUE || !Valid(tb)) return false;
  // True only when the gap exceeds one second: a stated 60 s against an end of 29.8 s counts, 59.5
  // s does not.
  return av_compare_ts(SatSub(stated_end, end), tb, 1, AVRational{1, 1}) > 0;
}

std::vector<std::int32_t> ChapterFrames(const std::vector<ChapterStart>& chapters, const Timeline& pictures,
                                        std::int32_t frames) {
  std::vector<std::int32_t> found;
  if (!Valid(pictures.tb)) return found;
  for (const ChapterStart& c : chapters) {
    if (!Valid(c.tb) || c.start == AV_NOPTS_VALUE) continue;
    // In the pictures' time base, rounded up: a chapter does not begin
    // before its stated start.
    const std::int64_t pts = av_rescale_q_rnd(c.start, c.tb, pictures.tb,
                                              static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX));
    // Chapters before t0 begin at frame 0.
    const std::int64_t frame = std::max<std::int64_t>(pictures.FirstFrameFrom(pts), 0);
    if (frame < frames) found.push_back(static_cast<std::int32_t>(frame));
  }
  // Sorting and then removing duplicates gives each frame once, in increasing order.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::int32_t MovieClock::FrameCount(std::int64_t first_picture) const {
  if (end == AV_NOPTS_VALUE) return 0;
  std::int64_t last = end;
  // until counts from the whole movie's frame 0, not from skip: with skip 2 s, until 5 s and a
  // first picture at 1 s, the last point is 6 s.
  if (until != AV_NOPTS_VALUE) last = std::min(last, SatAdd(Whole(first_picture), until));
  // Counting on the sound's timeline, the example above runs from 3 s to 6 s, which is 27 frames.
  const std::int64_t frames = Sound(first_picture).FirstFrameFrom(last);
  // A stretch that starts past the end gives a negative count, which becomes 0; the whole movie
  // keeps at least 1.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(frames, stretch() ? 0 : 1, INT32_MAX));
}

double MovieClock::Seconds(std::int64_t first_picture) const {
  if (end == AV_NOPTS_VALUE || !Valid(tb)) return 0;
  // This ignores skip and until, and an end before frame 0 gives 0.
  return std::max(0.0, av_q2d(tb) * static_cast<double>(SatSub(end, Whole(first_picture))));
}

}  // namespace convert
