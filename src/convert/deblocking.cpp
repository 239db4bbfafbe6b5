#include "convert/deblocking.h"

#include "convert/picture_fit.h"

namespace convert {

AVDiscard DeblockingToSkip(AVCodecID codec, int width, int height, bool full, double since_key) {
  if (full || width < 2 * kPlayerWidth || height < 2 * kPlayerHeight) return AVDISCARD_DEFAULT;
  if (codec == AV_CODEC_ID_H264 && since_key >= 0 && since_key < kReferenceWindowSeconds)
    return AVDISCARD_NONINTRA;  // intra pictures (every key picture) keep it
  return AVDISCARD_NONREF;
}

}  // namespace convert
