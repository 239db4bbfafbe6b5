// The tracks a movie must give, worked out independently of the program.
//
// ReferenceTracks takes each frame's picture (top row first, 432 x 160, as
// colours) and sound bytes and lays out the track files sample by sample, so
// that end-to-end tests can compare the program's files byte for byte.
#ifndef KESTRIX_TESTS_TRACK_REFERENCE_H_
#define KESTRIX_TESTS_TRACK_REFERENCE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace reference {

struct Colour {
  std::uint8_t b, g, r;
};

// Frame f's colour at (x, y), y = 0 the top line.
using PictureFn = std::function<Colour(int frame, int x, int y)>;

struct FrameInput {
  bool has_picture = true;
  // The bytes the sound read of this frame delivers (at most 1,960; fewer at
  // the end of the stream); nullopt when the read fails.
  std::optional<std::vector<std::uint8_t>> sound;
};

using Bytes = std::vector<std::uint8_t>;

// The nine fixed bytes of groups 0 to 39 of every record, copied from the
// track format's table (never from the program): the lead block in groups
// 0 to 23, the index table's rows in groups 24 to 35, the fill block in
// groups 36 to 39.
extern const std::uint8_t kLeadBlock[9];
extern const std::uint8_t kIndexTable[12][9];
extern const std::uint8_t kFillBlock[9];
const std::uint8_t* ConstantGroup(int g);

// One track file holding the given frames, with the sound block carried over
// from frame to frame as the program keeps it.
class TrackBuilder {
 public:
  explicit TrackBuilder(PictureFn picture) : picture_(std::move(picture)) {}
  // Appends frame f's record to the current track unless it is skipped.
  void AddFrame(int f, const FrameInput& input);
  // The current track as a file, and starts the next.
  Bytes FinishTrack();

 private:
  PictureFn picture_;
  std::uint8_t sound_[1960] = {};
  Bytes records_;
};

}  // namespace reference

#endif  // KESTRIX_TESTS_TRACK_REFERENCE_H_
