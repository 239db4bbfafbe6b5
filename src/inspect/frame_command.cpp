// kestrix-inspect frame: the picture of one frame as a PNG.
#include "inspect/command.h"

#include <cstdio>
#include <memory>
#include <string>

#include "inspect/png_out.h"

namespace inspect {
namespace {

// Printed by Main for 'frame --help'.
constexpr const char* kFrameHelp =
    "usage: kestrix-inspect frame TRACK... N -o out.png [--mosaic]\n"
    "\n"
    "Writes the picture of frame N (counted from 0 across the tracks) as a 432 x 160\n"
    "PNG. Each picture line keeps one colour component of every other pixel; the\n"
    "full-colour picture is interpolated from the nearest samples.\n"
    "\n"
    "  -o FILE     the PNG to write\n"
    "  --mosaic    show the samples as they are: each sample's pixel gets its one\n"
    "              component, everything else is black\n";

// Options is taken by value because the frame number is popped off the end of positional. For
// "a.wav b.wav 12", frame 12 is read from a.wav and b.wav.
int RunFrame(Options o) {
  if (o.positional.size() < 2 || !ParseNumber(o.positional.back())) {
    PrintError("frame needs the tracks and then a frame number (see 'kestrix-inspect frame --help')");
    return kExitError;
  }
  const std::uint64_t n = *ParseNumber(o.positional.back());
  o.positional.pop_back();
  if (!NeedOutput(o)) return kExitError;
  TrackSet set;
  if (!OpenTracks(o.positional, &set) || !NeedFrames(set)) return kExitError;
  // Frames are counted from 0 across all the tracks. For tracks holding 100 frames, 0 to 99 are
  // accepted and 100 is refused.
  if (n >= set.frame_count()) {
    PrintError("there is no frame " + std::to_string(n) + ": the tracks hold frames 0 to " +
               std::to_string(set.frame_count() - 1));
    return kExitError;
  }
  track::RecordBytes record;
  Status s = set.ReadFrame(n, &record);
  if (!s.ok) {
    PrintError(s.message);
    return kExitError;
  }
  // A damaged frame is only warned about on stderr. Its picture is still rendered and written.
  if (!set.FrameInfo(n).whole()) {
    PrintError("warning: frame " + std::to_string(n) + " is damaged: " + DamageText(set.FrameInfo(n)));
  }
  // The picture is 432 x 160 x 3 = 207,360 bytes, so it is kept on the heap.
  auto rgb = std::make_unique<RgbPicture>();
  RenderRecord(record, o.mosaic, rgb.get());
  s = WritePng(o.output, kPictureWidth, kPictureHeight, *rgb);
  if (!s.ok) {
    PrintError(s.message);
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

// The lambda adapts RunFrame's by-value parameter to the runner signature, copying the Options.
const Command kFrameCommand = {"frame", kFrameHelp, [](const Options& o) { return RunFrame(o); }};

}  // namespace inspect
