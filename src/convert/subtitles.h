// Subtitles burnt into the pictures: one subtitle stream of the movie, or a
// subtitle file, decoded with FFmpeg's subtitle decoders as the frames are
// taken, and drawn over each frame's picture after it is scaled and fitted.
//
//  - Text subtitles (SubRip, ASS/SSA, MP4 text, WebVTT) are drawn by
//    TextSubtitles (subtitle_text.h); picture subtitles (DVD, Blu-ray PGS,
//    DVB) are placed where the movie places them and enlarged
//    (subtitle_drawing.h).
//  - Timing: a subtitle is on frame i when its cue's start <= the frame's
//    time < its end, in whole milliseconds on the movie's clock (frame i at
//    t0 + i/9 s). A file's times count from the whole movie's frame 0. A
//    picture subtitle whose end the stream does not state lasts until the
//    next one begins.
//  - Reading: an input of its own that keeps only the subtitle stream,
//    read just far enough ahead of the frame asked for; for a stretch of
//    the movie it first goes to a little before the stretch, where the
//    format allows.
//
// One BurntSubtitles is used from one thread, the one taking the frames.
#ifndef KESTRIX_CONVERT_SUBTITLES_H_
#define KESTRIX_CONVERT_SUBTITLES_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "convert/engine_internal.h"
#include "convert/subtitle_drawing.h"
#include "convert/subtitle_text.h"

namespace convert {

// Reading runs this far ahead of the frame asked for: a cue stored a
// little after its time in the file is still met before its frame.
inline constexpr std::int64_t kSubtitleReadAheadMs = 2000;
// A stretch's subtitles are read from this long before its start, for the
// cues that began before it and still show.
inline constexpr std::int64_t kSubtitleLeadMs = 60000;
// A text cue whose end nothing states shows this long.
inline constexpr std::int64_t kOpenTextCueMs = 5000;

class BurntSubtitles {
 public:
  // Stream `stream` of the movie `name` (`movie`: its first reading, whose
  // streams' parameters and attached fonts are used), or, with `file` not
  // empty, the first subtitle stream of that file. A stream that states no
  // canvas is drawn on the size of `picture`, the movie's picture stream.
  // Null with *why set (a file that cannot be read, a stream without a
  // decoder, text subtitles in a build that cannot draw them).
  static std::unique_ptr<BurntSubtitles> Open(const std::string& name, const AVFormatContext& movie, int picture,
                                              int stream, const std::string& file, const std::atomic<bool>& stop,
                                              std::string* why);
  ~BurntSubtitles();

  // The subtitles' codec, as the conversion line names it ("SUBRIP").
  std::string codec() const;

  // The frames' times: frame i at `frames`.t0 + i/9 s; `whole_t0` is the
  // whole movie's frame 0 (in frames.tb), where a file's times begin.
  void SetClock(const Timeline& frames, std::int64_t whole_t0);

  // Draws the subtitles on frame i over `picture`, within the part of the
  // player's picture `p` says the movie fills.
  void Draw(std::int32_t i, const Placement& p, PictureCopy& picture);

 private:
  struct BitmapCue {
    std::int64_t start_ms = 0, end_ms = INT64_MAX;
    int canvas_width = 0, canvas_height = 0;
    std::vector<SubtitleBitmap> bitmaps;
    // Where they were drawn last, and their pixels there.
    Placement placed{-1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<PictureRect> rects;
    std::vector<std::vector<std::uint32_t>> pixels;
  };

  BurntSubtitles(FormatPtr input, int stream, const std::atomic<bool>& stop)
      : input_(std::move(input)), stream_(stream), stop_(stop) {}
  bool OpenDecoder(const AVFormatContext& movie, std::string* why);
  std::int64_t FrameMs(std::int32_t i) const;
  void ReadUpTo(std::int64_t ms);
  void Decode(const AVPacket& packet);
  void DrawBitmaps(BitmapCue& cue, const Placement& p, PictureCopy& picture);

  FormatPtr input_;
  const int stream_;
  const std::atomic<bool>& stop_;
  bool from_file_ = false;
  CodecPtr decoder_;
  PacketPtr packet_;
  std::unique_ptr<TextSubtitles> text_;
  int movie_width_ = 0, movie_height_ = 0;  // the canvas where the stream states none
  Timeline frames_;
  std::int64_t offset_ms_ = 0;  // added to the stream's times
  bool clock_set_ = false;
  bool eof_ = false;
  std::int64_t read_to_ms_ = INT64_MIN;  // the time of the last packet read
  std::deque<BitmapCue> cues_;
};

// The font text subtitles are drawn in, where this build keeps it.
std::string SubtitleFontFile();

}  // namespace convert

#endif  // KESTRIX_CONVERT_SUBTITLES_H_
