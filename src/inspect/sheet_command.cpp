// kestrix-inspect sheet: a contact sheet of every K-th frame as a PNG.
#include "inspect/command.h"

#include <cstdio>
#include <memory>
#include <string>

#include "inspect/png_out.h"
#include "inspect/sheet.h"

namespace inspect {
namespace {

// Help text printed for the sheet command.
constexpr const char* kSheetHelp =
    "usage: kestrix-inspect sheet TRACK... -o sheet.png [--every K] [--columns C]\n"
    "\n"
    "Writes a contact sheet: half-size (216 x 80) pictures of frames 0, K, 2K, ...\n"
    "in a grid, each with its frame number under it.\n"
    "\n"
    "  -o FILE       the PNG to write\n"
    "  --every K     frames between pictures; by default every frame when there are\n"
    "                at most 60, else the smallest step giving at most 60 pictures\n"
    "  --columns C   pictures across (default 5)\n"
    "  --mosaic      show the samples as they are\n";

// Opens the tracks, samples frames 0, step, 2 * step and so on into a ContactSheet grid, then
// writes the whole sheet as one PNG. Any open, read or write failure prints one error and returns
// kExitError.
int RunSheet(const Options& o) {
  if (!NeedOutput(o)) return kExitError;
  TrackSet set;
  if (!OpenTracks(o.positional, &set) || !NeedFrames(set)) return kExitError;
  const std::uint64_t step = o.every ? *o.every : DefaultSheetStep(set.frame_count());
  // Ceiling division, so a last partial step still gets a picture: 101 frames with step 2 give 51
  // pictures, frames 0 to 100.
  const std::uint64_t pictures = (set.frame_count() + step - 1) / step;
  // Refuses an oversized sheet before the grid is allocated; the default step keeps the count at
  // 60 or less, so only an explicit small --every gets here.
  if (pictures > 2000) {
    PrintError("a sheet of " + std::to_string(pictures) +
               " pictures is too large; use a larger --every");
    return kExitError;
  }
  ContactSheet sheet(static_cast<std::size_t>(pictures), o.columns);
  // One picture buffer, reused for every frame: each frame is rendered into it and then placed.
  auto rgb = std::make_unique<RgbPicture>();
  track::RecordBytes record;
  Progress progress("sheet", pictures);
  for (std::uint64_t i = 0; i < pictures; ++i) {
    Status s = set.ReadFrame(i * step, &record);
    if (!s.ok) {
      // Done() runs on this path as well as after the loop, before the error is printed.
      progress.Done();
      PrintError(s.message);
      return kExitError;
    }
    RenderRecord(record, o.mosaic, rgb.get());
    // The label is the real frame number i * step, not the slot index i.
    sheet.Place(static_cast<std::size_t>(i), *rgb, i * step);
    progress.Step(i + 1);
  }
  progress.Done();
  // The PNG is written only after every frame has been read, so a read failure never reaches
  // WritePng.
  Status s = WritePng(o.output, sheet.width(), sheet.height(), sheet.rgb());
  if (!s.ok) {
    PrintError(s.message);
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

const Command kSheetCommand = {"sheet", kSheetHelp, RunSheet};

}  // namespace inspect
