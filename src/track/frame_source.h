// FrameSource: where the track encoder takes each frame's picture and sound.
//
// Two kinds of movie feed the encoder: a movie prepared for the player, read
// through the video-file library (movie::MovieSource), and any other movie,
// converted while it is read (src/convert). The encoder does not care which:
// it sees the two requests below, bound to their source by a context pointer.
//
// Contract (what the encoder relies on, and what each source must keep):
//  - picture(context, i) returns frame i's decoded picture as a packed
//    bitmap (a BITMAPINFOHEADER, any colour table it declares, then the
//    rows), owned by the source and valid until the next picture() call; or
//    nullptr when frame i has no picture.
//  - sound(context, i, block) fills `block` with frame i's sound and answers
//    true, or false when it cannot be read. Bytes a short read does not
//    deliver keep what the block held before.
//  - fault(context), where a source has it, answers why the source cannot
//    go on (memory or a thread it could not have), in words that name the
//    movie, or nullptr while it can. After a fault no further frame comes,
//    and the caller ends the run rather than skip the rest.
//  - All are called from one thread. The source outlives the encoder.
#ifndef KESTRIX_TRACK_FRAME_SOURCE_H_
#define KESTRIX_TRACK_FRAME_SOURCE_H_

#include <cstdint>

#include "track/frame_record.h"

namespace track {

struct FrameSource {
  void* context = nullptr;
  const void* (*picture)(void* context, std::int32_t i) = nullptr;
  bool (*sound)(void* context, std::int32_t i, SoundBlock& block) = nullptr;
  const char* (*fault)(void* context) = nullptr;
};

}  // namespace track

#endif  // KESTRIX_TRACK_FRAME_SOURCE_H_
