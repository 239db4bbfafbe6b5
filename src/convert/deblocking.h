// Which of a picture's deblocking the player's pictures can go without.
//
// The player shows 432 x 160 pictures in 4-bit samples. Scaled down from a
// picture at least twice that size each way, the edges between coded blocks
// that the deblocking filter smooths are under a pixel wide, and most of the
// filter's work shows nowhere. So for such pictures a picture nothing refers
// to is decoded without its deblocking: its difference from a full decode
// stays in that one picture.
//
// Reference pictures are always filtered. Left unfiltered, their difference
// carries into the pictures that refer to them and adds up, picture after
// picture, until the next key picture. Where every block of every picture
// is coded anew (a fade, a cross-dissolve, film grain, a pan) it adds up
// fast: when the references of the first ten seconds after a key picture
// went unfiltered, H.264 movies of such scenes (x264 at its defaults, and
// with its weighted prediction off as well) kept only 59 to 91 % of a full
// decode's 4-bit samples in their worst frames. With every reference
// filtered, 97 % or more of each frame's samples are a full decode's (99.3 %
// or more of each movie's).
//
// At the player's size or near it, and with `full` (--full-decode),
// everything is filtered.
#ifndef KESTRIX_CONVERT_DEBLOCKING_H_
#define KESTRIX_CONVERT_DEBLOCKING_H_

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace convert {

// The skip_loop_filter setting for a picture stream of this size.
AVDiscard DeblockingToSkip(int width, int height, bool full);

}  // namespace convert

#endif  // KESTRIX_CONVERT_DEBLOCKING_H_
