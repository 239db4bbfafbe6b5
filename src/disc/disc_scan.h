// Finding the records of a whole disc's stream, and what its read offset did.
//
// ScanDisc() scans the joined stream of a DiscStream once, so records that
// a read offset moved across the boundary between two ripped files are
// found whole, and the silence between tracks is told from damage. Where
// the pieces meet, it compares each boundary with where the track after it
// really starts (its lead-in's first byte, found from the records) and so
// measures the read offset. At the very start and end of the stream, where
// the offset can cut a record, the cut record is marked (kDamageCutStart,
// kDamageCutEnd) and counts as damaged.
#ifndef KESTRIX_DISC_DISC_SCAN_H_
#define KESTRIX_DISC_DISC_SCAN_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "disc/disc_stream.h"
#include "disc/track_scan.h"

namespace disc {

struct DiscScan {
  TrackScan scan;  // over the whole stream; offsets are stream positions
  // Per piece boundary (piece i, i >= 1): its position less the start of
  // the track found nearest to it, in bytes; positive when the files start
  // late (into their tracks), negative when early. Missing where no track
  // start lies near the boundary.
  std::vector<std::optional<std::int64_t>> boundary_shift;
  // The shift, when every boundary that shows one shows the same.
  std::optional<std::int64_t> read_offset;
};

Status ScanDisc(DiscStream& stream, DiscScan* out);

}  // namespace disc

#endif  // KESTRIX_DISC_DISC_SCAN_H_
