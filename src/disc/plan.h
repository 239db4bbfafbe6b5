// Planning the audio CDs for a movie's tracks, and the files that burn them.
//
// PlanDiscSet() measures each track (its WAV header and size), checks that
// it is one of kestrix's tracks (CD audio: PCM, 2 channels, 44,100 Hz,
// 16 bits, holding frame records) and puts the tracks onto discs in the
// order given, whole, as many as fit (track::PlanDiscs: each track padded to
// whole sectors, track 1 after the 2-second pregap, at most 99 tracks a
// disc). Callers order kestrix's track names first (disc/track_order.h).
// For each disc n, WriteDiscFiles() writes "QMT Disc n.toc" (cdrdao) and
// "QMT Disc n.cue" (CUE sheet) into the plan's folder; PlanHeading() and
// DiscLines() give the text that describes the discs and how to burn them
// (disc-at-once; on Linux the cdrdao and wodim commands), and
// BurnClosingLine() (disc/burn_advice.h) the line after the last disc.
//
// Contract: nothing here prints or exits. Messages are ready to print
// after the program's name ("kestrix-inspect: ", "kestrix: "). A set that
// is not ok() carries, in order, every reason it was not planned; nothing
// is written for it. Files are written whole or not at all (OutputFile).
#ifndef KESTRIX_DISC_PLAN_H_
#define KESTRIX_DISC_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/byte_source.h"
#include "track/cd_layout.h"

namespace disc {

// What a blank holds, in minutes, and how the user wrote it ("80", "74.5").
struct DiscSize {
  double minutes = track::kDefaultDiscMinutes;
  std::string text = "80";
};

// The size written `text` ("74", "79.8"), or nothing when it is not a
// positive number of minutes.
std::optional<DiscSize> ParseDiscSize(std::string_view text);

// One track as the planner measured it.
struct PlanTrack {
  std::string path;            // as given
  std::string name;            // its path from the plan's folder, as the burner finds it
  std::uint64_t sectors = 0;   // once padded to whole sectors
  std::uint64_t records = 0;   // frame records, for a track as kestrix writes it
};

enum class PlanOutcome {
  kPlanned,     // every track is on a disc
  kUnreadable,  // a track could not be read, is not a WAV file, or cannot be named in the plan
  kRefused,     // a track is not one of kestrix's, or too short or too long for a disc
};

struct DiscSet {
  PlanOutcome outcome = PlanOutcome::kPlanned;
  std::vector<std::string> errors;  // why the set was not planned, one message each
  DiscSize size;
  std::uint64_t capacity = 0;       // sectors of tracks a disc holds
  std::string folder;               // where the plan files go (empty: the current folder)
  std::vector<PlanTrack> tracks;    // in the order planned
  track::DiscPlan plan;             // discs[d].tracks index `tracks`

  bool ok() const { return outcome == PlanOutcome::kPlanned; }
};

// Measures `paths` (in the order they go onto the discs) and plans them
// onto discs of `size`, the plan files to go into `folder`. Stops at the
// first track that cannot be read (kUnreadable); names every track that is
// not kestrix's CD audio (kRefused) before planning; a track too short or
// too long is refused with advice on the frames per track that avoid it.
DiscSet PlanDiscSet(const std::vector<std::string>& paths, const DiscSize& size, const std::string& folder);

// Ok when `folder` is a folder or not there yet; else "cannot write the disc
// plans into 'folder': it is not a folder".
Status CheckPlanFolder(const std::string& folder);
// Makes `folder` with its parents, as `mkdir -p` does (nothing for empty).
Status MakePlanFolder(const std::string& folder);

// "QMT Disc n.toc" and "QMT Disc n.cue" for disc index d (disc n = d + 1).
std::string TocName(std::size_t d);
std::string CueName(std::size_t d);
// `name` in `folder` (empty: the current one), as the user sees it.
std::string InFolder(const std::string& folder, const std::string& name);

// Writes the TOC file and CUE sheet of disc d of a planned set.
Status WriteDiscFiles(const DiscSet& set, std::size_t d);

// "2 discs of 80 minutes (359847 sectors of tracks each):"
std::string PlanHeading(const DiscSet& set);

// Disc d's lines: its tracks, playing time and sectors; the files written;
// how to burn it (disc/burn_advice.h).
std::vector<std::string> DiscLines(const DiscSet& set, std::size_t d);

}  // namespace disc

#endif  // KESTRIX_DISC_PLAN_H_
