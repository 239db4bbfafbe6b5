// The movie's clock: the one place where the times a movie's packets and
// pictures carry become times on the converted movie's timeline, for the
// picture path, the sound path, the end of the pictures and the black-bar
// search alike.
//
//  - Which time: a packet's PTS, else its DTS (PacketTime); a decoded
//    picture's or sound's best-effort time, else its PTS (FrameTime).
//  - The jumps: in a format that declares its timestamps may jump
//    (AVFMT_TS_DISCONT: MPEG transport and program streams), a DTS more
//    than kJumpSeconds away from where the stream was heading, or going
//    back by more than a tenth of a second, is a jump, and it is taken out
//    of that packet and every later one (PacketClock), as FFmpeg's own tool
//    does; each reader of the movie runs its packets through its own
//    PacketClock before they are decoded, so that the pictures and sound
//    play straight on.
//  - Packets without a time: in a picture stream whose packets carry times
//    now and then (a program stream packs several small pictures into one
//    packet of its own, and only the first carries a time), a packet
//    carrying neither PTS nor DTS gets the DTS one picture after the packet
//    before it. The picture path keeps it only for the packets sent before
//    the first picture comes out, so that this picture has a time (shown
//    the decoder's reordering delay after that DTS); later pictures without
//    a time follow the one before them. The look for the end places each
//    such picture the same delay after its made-up DTS.
//  - The start and the end (MovieClock): frame 0 is the first picture
//    shown, at t0, whichever times the packets carry (a program stream
//    whose pictures mostly carry no time at all starts there too). Only a
//    stream whose packets carry a DTS without a PTS (AVI) places its sound
//    and counts its frames from its stated start instead, where its first
//    picture is shown: the decoder's guess at that picture's time runs
//    late there by its reordering delay. The end is where the last
//    readable picture ends, jumps taken out; a file that stops short of the
//    length it states says so (stops_short()).
//  - Frame i is at t0 + i/9 s (Timeline); sound sample j at t0 + j / rate
//    (SoundSampleAt).
//  - A stretch of the movie: t0 moves on by the start asked for, on both
//    timelines, so that frame 0 shows the picture on screen then and the
//    sound follows it as it would; the frames stop before the end asked
//    for, or where the pictures end.
#ifndef KESTRIX_CONVERT_MOVIE_CLOCK_H_
#define KESTRIX_CONVERT_MOVIE_CLOCK_H_

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

namespace convert {

// Jumps forwards or backwards by more than this many seconds are taken out
// (FFmpeg's tool's default dts_delta_threshold); going back at all (by more
// than a tenth of a second) is one too.
inline constexpr int kJumpSeconds = 10;

// a + b, held within int64 (hostile files carry any timestamps).
std::int64_t SatAdd(std::int64_t a, std::int64_t b);

// A packet's time: its PTS, else its DTS (AV_NOPTS_VALUE when neither).
std::int64_t PacketTime(const AVPacket& p);
// A decoded picture's or sound's time: its best-effort time, else its PTS.
std::int64_t FrameTime(const AVFrame& f);

// Frame timing: frame i is at t0 + i/9 s, t0 in the picture stream's time
// base tb. FirstFrameFrom(pts) is the first frame whose time is at or after
// pts, ceil(9 (pts - t0) tb) (negative before t0), held within int32.
struct Timeline {
  std::int64_t t0 = 0;
  AVRational tb{1, 1};
  std::int64_t FirstFrameFrom(std::int64_t pts) const;
};

// A chapter's start, as the container states it in its own time base.
struct ChapterStart {
  std::int64_t start = 0;
  AVRational tb{1, 1};
};

// The frames at which the chapters begin on `pictures`' timeline: each
// chapter's first frame at or after its start (one before frame 0 begins
// at frame 0), in increasing order, each once, only frames below `frames`.
// A chapter with an unusable time base is left out.
std::vector<std::int32_t> ChapterFrames(const std::vector<ChapterStart>& chapters, const Timeline& pictures,
                                        std::int32_t frames);

// Where input sample j (at `rate` samples a second) of a sound whose time
// is `pts` in `tb` falls on `pictures`' timeline: the sound's sample 0
// belongs at t0. Rounded to the nearest sample; hostile times cannot
// overflow it.
std::int64_t SoundSampleAt(std::int64_t pts, AVRational tb, const Timeline& pictures, int rate);
// The same place in seconds from t0 (for the frames a packet covers).
long double SecondsFrom(std::int64_t pts, AVRational tb, const Timeline& pictures);

// Whether `format` declares that its timestamps may jump
// (AVFMT_TS_DISCONT): such a movie is read from its beginning, never sought
// into, for the jumps before a place are known only by reading up to it.
bool TimesMayJump(const AVFormatContext& format);

// Takes the jumps out of one stream's packets, read in file order (not in
// a format that does not declare jumps), and gives a packet without a
// time (neither PTS nor DTS) a DTS one after the packet before it.
class PacketClock {
 public:
  PacketClock() = default;
  // For stream `st` of `format`: `one` is a packet's duration where the
  // packet states none (0: none known; packets without a DTS keep none).
  PacketClock(const AVFormatContext& format, const AVStream& st, std::int64_t one);
  PacketClock(bool jumps, AVRational tb, std::int64_t one);
  // Gives p a DTS where it has none and one can be told, and moves its PTS
  // and DTS by the jumps met so far, p's own included. True when the DTS
  // is made up.
  bool Fix(AVPacket& p);
  // The last packet turned out to last `duration` (the sound decoded from
  // it): the stream heads for its end.
  void Lasted(std::int64_t duration);
  // After a seek: the next packet is not compared with the last one; the
  // jumps met so far stay taken out.
  void Resume() {
    next_dts_ = last_dts_ = last_packet_dts_ = AV_NOPTS_VALUE;
    step_ = 0;
  }
  // What has been added to the stream's times so far, in its time base.
  std::int64_t offset() const { return offset_; }
  int jumps() const { return jumps_; }

 private:
  bool active_ = false;
  std::int64_t threshold_ = 0, tenth_ = 0;
  std::int64_t one_ = 0;
  std::int64_t offset_ = 0;
  std::int64_t next_dts_ = AV_NOPTS_VALUE;  // where the stream is heading (jumps taken out)
  std::int64_t last_dts_ = AV_NOPTS_VALUE;
  std::int64_t step_ = 0;  // from the DTS before to the last one
  std::int64_t last_packet_dts_ = AV_NOPTS_VALUE;  // of the last packet, when it had one
  int jumps_ = 0;
};

// A picture stream's clock, in its time base, as the look over its packets
// found it (ReadMovieClock in engine_internal.h).
struct MovieClock {
  AVRational tb{1, 1};
  std::int64_t start = 0;                    // the stated start
  std::int64_t end = AV_NOPTS_VALUE;         // where the last readable picture ends
  std::int64_t stated_end = AV_NOPTS_VALUE;  // start plus the length the stream states
  bool stream_states_length = false;         // its header states its own length
  // Frame 0's place when packets carry a decoding time without a
  // presentation time (the stated start), else AV_NOPTS_VALUE: the first
  // picture's time.
  std::int64_t origin = AV_NOPTS_VALUE;
  int jumps = 0;  // jumps taken out
  // A stretch of the movie converted rather than all of it: frame 0 lies
  // `skip` after the whole movie's frame 0, and the frames end `until`
  // after it (AV_NOPTS_VALUE: where the pictures end).
  std::int64_t skip = 0;
  std::int64_t until = AV_NOPTS_VALUE;
  bool stretch() const { return skip != 0 || until != AV_NOPTS_VALUE; }

  // The timeline the pictures are chosen on: frame 0 at the first
  // picture's time as the decoder gives it (plus `skip`).
  Timeline Pictures(std::int64_t first_picture) const { return Timeline{SatAdd(first_picture, skip), tb}; }
  // The timeline the sound is placed on and the frames are counted on:
  // frame 0 at the first picture's time as the packets give it (plus
  // `skip`).
  Timeline Sound(std::int64_t first_picture) const { return Timeline{SatAdd(Whole(first_picture), skip), tb}; }
  // The frames up to the end (at least one for the whole movie; none for a
  // stretch that starts at or past the end); 0 when the end is not known.
  std::int32_t FrameCount(std::int64_t first_picture) const;
  // The whole movie's length from its frame 0, in seconds (0 unknown).
  double Seconds(std::int64_t first_picture) const;
  // The whole movie's frame 0 on the sound's timeline.
  std::int64_t Whole(std::int64_t first_picture) const {
    return origin != AV_NOPTS_VALUE ? origin : first_picture;
  }
  // Whether the readable pictures end more than a second before the
  // length the stream states for itself: the file stops short (an
  // interrupted download or copy).
  bool stops_short() const;
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_MOVIE_CLOCK_H_
