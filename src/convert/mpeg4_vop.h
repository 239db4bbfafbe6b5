// MPEG-4 Part 2 (DivX, XviD) picture headers, as far as telling a
// placeholder from a picture needs.
//
// Streams stored with "packed" B-frames (two pictures in one chunk of an
// AVI file) keep the file's one chunk a frame with chunks that carry no
// picture: a picture header whose vop_coded bit is 0 (a few bytes). Such a
// chunk is not a picture: it neither lengthens the movie nor shows anything.
// Reading vop_coded needs the width of vop_time_increment, which the
// stream's video object layer header states (ISO/IEC 14496-2, 6.2.3).
#ifndef KESTRIX_CONVERT_MPEG4_VOP_H_
#define KESTRIX_CONVERT_MPEG4_VOP_H_

#include <cstdint>
#include <span>

namespace convert {

// The bits of vop_time_increment, from the first video object layer header
// in `bytes` (a stream's global header or a packet); 0 when there is none
// or it cannot be read.
int VopTimeIncrementBits(std::span<const std::uint8_t> bytes);

// Whether `packet` holds exactly one picture header and that picture is
// not coded (a placeholder), given the width from VopTimeIncrementBits.
bool IsNotCodedVop(std::span<const std::uint8_t> packet, int time_increment_bits);

}  // namespace convert

#endif  // KESTRIX_CONVERT_MPEG4_VOP_H_
