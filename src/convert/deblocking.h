// Which of a picture's deblocking the player's pictures can go without.
//
// The player shows 432 x 160 pictures in 4-bit samples. Scaled down from a
// picture at least twice that size each way, the edges between coded blocks
// that the deblocking filter smooths are under a pixel wide, and most of the
// filter's work shows nowhere. So for such pictures:
//  - a picture nothing refers to is decoded without its deblocking (nothing
//    inherits the difference);
//  - for H.264, whose filter costs most, reference pictures other than
//    intra-coded ones go without it too during the first
//    kReferenceWindowSeconds after each key picture:
//    the difference then carries into the pictures that refer to them, so
//    it grows with the time since the key picture, and after the window the
//    references are filtered again, which holds it where it is. On the
//    benchmark's 1080p H.264 movie 99.4 % of the tracks' picture samples
//    equal a full decode's (98 % in the worst frame); H.265 pictures, whose
//    differences grew past 2 % within a second, keep it;
//  - at the player's size or near it, and with `full` (--full-decode),
//    everything is filtered.
#ifndef KESTRIX_CONVERT_DEBLOCKING_H_
#define KESTRIX_CONVERT_DEBLOCKING_H_

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace convert {

inline constexpr double kReferenceWindowSeconds = 10.0;

// The skip_loop_filter setting for a packet of a picture stream of `codec`
// and this size, `since_key` seconds after its last key picture (negative
// when there has been none).
AVDiscard DeblockingToSkip(AVCodecID codec, int width, int height, bool full, double since_key);

}  // namespace convert

#endif  // KESTRIX_CONVERT_DEBLOCKING_H_
