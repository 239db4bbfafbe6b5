// kestrix-inspect movie: an uncompressed AVI of the pictures and sound.
#include "inspect/command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "inspect/avi_out.h"

namespace inspect {
namespace {

// Printed by Main for 'movie --help'.
constexpr const char* kMovieHelp =
    "usage: kestrix-inspect movie TRACK... -o rebuilt.avi [--format F] [--mosaic]\n"
    "                             [--start N] [--count M]\n"
    "\n"
    "Writes an uncompressed AVI at 9 frames a second: 24-bit 432 x 160 pictures\n"
    "rebuilt from the samples, and the sound in format F (see 'sound --help';\n"
    "default u8-stereo). Files are limited to 1 GiB, about 5,100 frames (9 minutes);\n"
    "use --start and --count to rebuild a longer movie in parts.\n";

// The file size is checked before the AVI is opened, so a movie that would be too large is refused
// without writing anything.
int RunMovie(const Options& o) {
  if (!NeedOutput(o)) return kExitError;
  TrackSet set;
  if (!OpenTracks(o.positional, &set) || !NeedFrames(set)) return kExitError;
  // With no --start, the movie begins at frame 0.
  const std::uint64_t start = o.start.value_or(0);
  if (start >= set.frame_count()) {
    PrintError("--start " + std::to_string(start) + " is past the last frame, " +
               std::to_string(set.frame_count() - 1));
    return kExitError;
  }
  // The count is clamped to the frames left after start. With 100 frames, --start 90 --count 50
  // rebuilds 10 frames.
  const std::uint64_t count = std::min(o.count.value_or(set.frame_count()), set.frame_count() - start);
  AviLayout layout{kPictureWidth, kPictureHeight, 9, o.format};
  const std::uint64_t bytes = AviFileBytes(layout, count, track::kSoundBytes);
  if (bytes > kMaxAviBytes) {
    // This scales the frame count in proportion to the limit. If 6,000 frames would take 1.2 times
    // kMaxAviBytes, it suggests 5,000. bytes >> 20 gives the size in MiB.
    const std::uint64_t per_file = count * kMaxAviBytes / bytes;
    PrintError("the movie of " + std::to_string(count) + " frames would take " +
               std::to_string(bytes >> 20) + " MiB; an AVI written here is limited to 1 GiB (" +
               std::to_string(per_file) + " frames): use --start and --count to rebuild it in parts");
    return kExitError;
  }
  AviWriter avi(o.output, layout);
  // The Open status is kept in s. If Open fails, the loop condition skips every frame and Finish
  // is never called.
  Status s = avi.Open();
  track::RecordBytes record;
  track::SoundBlock sound;
  auto rgb = std::make_unique<RgbPicture>();
  Progress progress("movie", count);
  // For each frame: read its record, render the picture, take its sound, and append both. The
  // first failure ends the loop.
  for (std::uint64_t i = 0; s.ok && i < count; ++i) {
    s = set.ReadFrame(start + i, &record);
    if (!s.ok) break;
    RenderRecord(record, o.mosaic, rgb.get());
    ExtractSound(record, &sound);
    s = avi.AddFrame(*rgb, sound);
    progress.Step(i + 1);
  }
  // Done is called whether or not the loop failed.
  progress.Done();
  if (s.ok) s = avi.Finish();
  if (!s.ok) {
    PrintError(s.message + " (nothing written)");
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

const Command kMovieCommand = {"movie", kMovieHelp, RunMovie};

}  // namespace inspect
