/*
 * Picks the decoder's skip_loop_filter setting: pictures no other picture refers to skip
 * deblocking only when the stream is at least 864 x 320 and full is off.
 */
#include "convert/deblocking.h"

#include "convert/picture_fit.h"

namespace convert {

AVDiscard DeblockingToSkip(int width, int height, bool full) {
  if (full || width < 2 * kPlayerWidth || height < 2 * kPlayerHeight) return AVDISCARD_DEFAULT;
  return AVDISCARD_NONREF;
}

}  // namespace convert
