// Text subtitles drawn with libass: the events FFmpeg's text subtitle
// decoders give (SubRip, ASS/SSA, MP4 text and WebVTT all come out as ASS
// events), rendered over the part of the player's picture the movie fills.
//
// Plain text (a stream that brings no styles of its own) is drawn in the
// bundled DejaVu Sans Bold, white with a dark outline, at the bottom
// centre, a capital letter 12 of the 160 lines tall. ASS and SSA keep their
// own styles, but no style is drawn smaller than that, nor with a thinner
// outline. Fonts: those the movie carries (Matroska attachments) and,
// for every other face a style asks for, the bundled one; the system's
// fonts are never looked up, so a movie looks the same on every system.
//
// A build without libass has no TextSubtitles: Create() answers null and
// says so.
#ifndef KESTRIX_CONVERT_SUBTITLE_TEXT_H_
#define KESTRIX_CONVERT_SUBTITLE_TEXT_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "convert/subtitle_drawing.h"

namespace convert {

// The font size, in the player's lines, of plain text: a capital letter of
// DejaVu Sans Bold then stands 12 lines tall.
inline constexpr int kTextFontLines = 19;
// The outline, in the player's pixels, no text goes without.
inline constexpr double kTextOutline = 2.0;

class TextSubtitles {
 public:
  // `styles`: the ASS header of an ASS/SSA stream ([Script Info] and
  // [V4+ Styles]), empty for plain text. `font_file`: the bundled font.
  // Null with *why set when libass cannot be had (or this build has none).
  static std::unique_ptr<TextSubtitles> Create(std::string_view styles, const std::string& font_file,
                                               std::string* why);
  virtual ~TextSubtitles() = default;

  // A font the movie carries, by its file name.
  virtual void AddFont(const std::string& name, std::span<const std::uint8_t> data) = 0;
  // One event as the decoders give it ("ReadOrder,Layer,Style,Name,
  // MarginL,MarginR,MarginV,Effect,Text"), shown from `start_ms` for
  // `duration_ms`.
  virtual void Add(std::string_view event, std::int64_t start_ms, std::int64_t duration_ms) = 0;
  // Draws what is on screen at `ms` over `picture` within the rectangle
  // `p` gives; true when anything was drawn.
  virtual bool Draw(std::int64_t ms, const Placement& p, PictureCopy& picture) = 0;
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_SUBTITLE_TEXT_H_
