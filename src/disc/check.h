// Reading tracks back: is every frame record whole?
//
// CheckTracks() joins the inputs into one stream as a disc plays them
// (DiscStream: track files, CUE sheets with their images, raw images),
// finds every record by its sync pattern (ScanDisc), and reports per input
// where its records start, the damaged ones, the gaps between records, what
// its WAV header says, and then the read offset seen at the boundaries. An
// input that cannot be read is named in `problems` and left out; the others
// are still checked.
//
// Contract: nothing here prints. The report's lines are ready to print one
// a line, in order; Summary() is the last line. CheckTracks() fails only
// when reading fails part way; a damaged or foreign input is reported, not
// an error.
#ifndef KESTRIX_DISC_CHECK_H_
#define KESTRIX_DISC_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "disc/byte_source.h"
#include "disc/track_scan.h"

namespace disc {

struct CheckReport {
  std::vector<std::string> problems;  // inputs that could not be read, one message each
  std::vector<std::string> lines;     // the report, one line each (without line ends)
  std::uint64_t frames = 0;           // records found
  std::uint64_t damaged = 0;          // records not whole
  bool records_whole = false;         // every record whole, no gaps, at least one record

  // Every input read, and every record whole.
  bool all_whole() const { return problems.empty() && records_whole; }
  // "all records whole: 540 frames, 0 damaged", or what is not.
  std::string Summary() const;
};

// Reads `paths`, in the order given (callers order kestrix's track names
// first: disc/track_order.h), into *out.
Status CheckTracks(const std::vector<std::string>& paths, CheckReport* out);

// What is wrong with a damaged record, e.g. "sync (3 of 24 lead groups wrong)".
std::string DamageText(const RecordInfo& r);

}  // namespace disc

#endif  // KESTRIX_DISC_CHECK_H_
