/*
 * Works out the fit on the picture as shown (turned, in square pixels), then swaps widths and
 * heights back to the stored orientation for the crop and the scale, while the output rectangle
 * stays in the player's orientation; QuarterTurns snaps an angle to the turn PlanFit takes.
 */
#include "convert/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace convert {
namespace {

// Clamps in long long so an llround result too large for int is bounded before it is narrowed.
int Clamp(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

}  // namespace

int QuarterTurns(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  const double turns = std::round(d / 90.0);
  // E.g. 180.4 is 0.4 from two turns and gives 2, while 45 is 45 away and gives 0; the % 4 maps
  // 359.5, rounded to four turns, back to 0.
  if (std::fabs(d - turns * 90.0) > 1.0) return 0;
  return static_cast<int>(turns) % 4;
}

bool PlanFit(const FitInput& in, FitPlan& plan) {
  plan = FitPlan{};
  if (in.width <= 0 || in.height <= 0) return false;
  const int turns = ((in.quarter_turns % 4) + 4) % 4;
  const bool sideways = turns % 2 == 1;
  plan.quarter_turns = turns;
  // The picture as shown: turned, in square pixels.
  const double sar = in.sar_num > 0 && in.sar_den > 0 ? double(in.sar_num) / in.sar_den : 1.0;
  const int shown_w = sideways ? in.height : in.width;
  const int shown_h = sideways ? in.width : in.height;
  // Sideways, the sample aspect ratio widens the stored width, which is the shown height, so it
  // divides instead of multiplying.
  const double aspect = sideways ? shown_w / (shown_h * sar) : shown_w * sar / shown_h;
  const double player = double(kPlayerWidth) / kPlayerHeight;

  int used_w = shown_w, used_h = shown_h;  // shown orientation
  int out_w = kPlayerWidth, out_h = kPlayerHeight;
  if (in.fit == 1) {
    if (aspect > player) {
      out_h = Clamp(std::llround(kPlayerWidth / aspect), 1, kPlayerHeight);
    } else {
      out_w = Clamp(std::llround(kPlayerHeight * aspect), 1, kPlayerWidth);
    }
  } else if (in.fit == 2) {
    if (aspect > player) {
      used_w = Clamp(std::llround(shown_w * player / aspect), 1, shown_w);
    } else {
      used_h = Clamp(std::llround(shown_h * aspect / player), 1, shown_h);
    }
  }
  plan.out_width = out_w;
  plan.out_height = out_h;
  plan.out_left = (kPlayerWidth - out_w) / 2;
  plan.out_top = (kPlayerHeight - out_h) / 2;
  plan.crop_width = sideways ? used_h : used_w;
  plan.crop_height = sideways ? used_w : used_h;
  plan.crop_left = (in.width - plan.crop_width) / 2;
  plan.crop_top = (in.height - plan.crop_height) / 2;
  plan.scaled_width = sideways ? out_h : out_w;
  plan.scaled_height = sideways ? out_w : out_h;
  return true;
}

}  // namespace convert
