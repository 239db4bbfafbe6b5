// Where a movie's picture lands in the player's 432 x 160 picture: the part
// of the stored picture that is used, the rectangle it is scaled into, and
// the turn that brings it upright. Plain arithmetic, no FFmpeg.
//
// Rotation is the display rotation, clockwise, in quarter turns: the stored
// picture is turned by it before it is shown. The fit works on the picture
// as shown (turned, with its sample aspect ratio), for a player showing
// 432 x 160 square pixels:
//  - stretch: the whole picture into the whole 432 x 160;
//  - pad: the whole picture, proportions kept, centred, the rest black;
//  - crop: the middle of the picture with the player's proportions, into
//    the whole 432 x 160.
#ifndef KESTRIX_CONVERT_PICTURE_FIT_H_
#define KESTRIX_CONVERT_PICTURE_FIT_H_

#include <cstdint>

namespace convert {

constexpr int kPlayerWidth = 432;
constexpr int kPlayerHeight = 160;

struct FitInput {
  int width = 0;       // stored picture, in pixels
  int height = 0;
  int sar_num = 1;     // sample aspect ratio; 0 or less counts as square
  int sar_den = 1;
  int quarter_turns = 0;  // 0 to 3, clockwise
  int fit = 0;            // 0 stretch, 1 pad, 2 crop
};

struct FitPlan {
  // The part of the stored picture used (stored orientation).
  int crop_left = 0, crop_top = 0, crop_width = 0, crop_height = 0;
  // Scaled to this size (stored orientation: turned afterwards).
  int scaled_width = 0, scaled_height = 0;
  // The rectangle of the 432 x 160 picture it fills, once turned.
  int out_left = 0, out_top = 0, out_width = 0, out_height = 0;
  int quarter_turns = 0;
  bool fills_all() const {
    return out_left == 0 && out_top == 0 && out_width == kPlayerWidth && out_height == kPlayerHeight;
  }
};

// Where a stored picture's content lies in the player's picture, for what
// is drawn over it (subtitles): the part of the stored picture shown, as
// fractions of its width and height (0 to 1, bars and the fit's crop
// taken off), and the rectangle of the 432 x 160 picture it fills (lines
// counted from the top).
struct Placement {
  double left = 0, top = 0, right = 1, bottom = 1;
  int out_left = 0, out_top = 0, out_width = kPlayerWidth, out_height = kPlayerHeight;
  bool operator==(const Placement&) const = default;
};

// False for a picture of no pixels.
bool PlanFit(const FitInput& in, FitPlan& plan);

// The quarter turns (0 to 3) closest to a clockwise rotation in degrees;
// angles further than a degree from a quarter turn count as none.
int QuarterTurns(double clockwise_degrees);

}  // namespace convert

#endif  // KESTRIX_CONVERT_PICTURE_FIT_H_
