// Drawing subtitles over the player's picture: the bitmaps of picture-based
// subtitles (DVD, Blu-ray PGS, DVB) placed where the movie places them and
// enlarged until they can be read, and the coverage masks a text renderer
// gives. Plain arithmetic over the bitmap rows the track encoder reads
// (432 x 160, bottom row first, 3 bytes a pixel, blue first); no FFmpeg.
//
// A bitmap subtitle is drawn on the subtitle's canvas (the picture size it
// was made for). Its place there is mapped onto the part of the stored
// picture that is shown (Placement), so it stays over the same part of the
// picture whatever the fit and the bars cut off. Each of its lines (a band
// of rows with something in them) is then made at least kSubtitleLineRows
// tall, in proportion, about its bottom centre (its top centre when it
// stands in the upper half), and moved inside the picture where that
// takes it past an edge. A bitmap is never drawn wider or taller than the
// part of the picture the movie fills: one that would be is made smaller.
#ifndef KESTRIX_CONVERT_SUBTITLE_DRAWING_H_
#define KESTRIX_CONVERT_SUBTITLE_DRAWING_H_

#include <cstdint>
#include <span>
#include <vector>

#include "convert/picture_fit.h"

namespace convert {

// The rows a line of subtitle text stands in, outline included: a capital
// letter's ink is 12 of the 160 lines.
inline constexpr int kSubtitleLineRows = 19;
// A bitmap is never enlarged more than this.
inline constexpr double kMaxEnlargement = 4.0;

// One bitmap of a subtitle, on its canvas: `argb` holds width x height
// pixels, row after row, each 0xAARRGGBB (alpha 0 clear, 255 opaque).
struct SubtitleBitmap {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};

// A rectangle of the player's picture, lines counted from the top.
struct PictureRect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The bitmap rows of a picture, copied only once something is drawn over
// it: `from` stays as the scaler left it.
class PictureCopy {
 public:
  PictureCopy(const std::uint8_t* from, std::uint8_t* to) : from_(from), to_(to) {}
  std::uint8_t* Rows();
  bool copied() const { return copied_; }

 private:
  const std::uint8_t* from_;
  std::uint8_t* to_;
  bool copied_ = false;
};

// The height of the tallest band of rows of `b` that hold anything (alpha
// at least a quarter), bands parted by clear rows; 0 for a clear bitmap.
int TallestLine(const SubtitleBitmap& b);

// Where bitmap `b`, on a canvas of canvas_width x canvas_height, is drawn
// in the player's picture when the stored picture is shown as `p` says.
// Empty (width 0) when nothing of it can be shown.
PictureRect PlaceBitmap(const SubtitleBitmap& b, int canvas_width, int canvas_height, const Placement& p);

// `b` resampled to `where`'s size (an area average going down, bilinear
// going up), as premultiplied 0xAARRGGBB pixels, row after row.
std::vector<std::uint32_t> ResampleBitmap(const SubtitleBitmap& b, const PictureRect& where);

// Blends premultiplied pixels (`where`'s size) over `rows`, clipped to the
// picture.
void BlendPixels(std::span<const std::uint32_t> pixels, const PictureRect& where, std::uint8_t* rows);

// Blends colour 0xRRGGBB at opacity `alpha` (0 to 255), scaled by each
// value of `mask` (width x height, `stride` bytes a row), over `rows` with
// the mask's top left at (left, top); clipped to the picture.
void BlendMask(const std::uint8_t* mask, int width, int height, int stride, int left, int top,
               std::uint32_t rgb, int alpha, std::uint8_t* rows);

}  // namespace convert

#endif  // KESTRIX_CONVERT_SUBTITLE_DRAWING_H_
