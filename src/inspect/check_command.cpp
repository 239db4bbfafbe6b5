// kestrix-inspect check: find and verify every frame record of the tracks.
#include "inspect/command.h"

#include <cstdio>
#include <string>

namespace inspect {
namespace {

constexpr const char* kCheckHelp =
    "usage: kestrix-inspect check TRACK...\n"
    "\n"
    "Finds every frame record in each track by its sync pattern, so tracks ripped\n"
    "with an offset (bytes added in front or cut from the start) or with damage are\n"
    "still read. Verifies each record's sync, index and fill groups and the WAV\n"
    "header, and prints per track where the records start, the damaged ones, and any\n"
    "gaps between records.\n"
    "\n"
    "Header mismatches are reported but do not change the exit status, since ripped\n"
    "tracks often carry a header of their own.\n"
    "\n"
    "exit status: 0 when every record of every track is whole and there are no gaps,\n"
    "1 when something is damaged or missing, 2 when a track cannot be read.\n";

int RunCheck(const Options& o) {
  if (o.positional.empty()) {
    PrintError("no track given (see 'kestrix-inspect check --help')");
    return kExitError;
  }
  bool all_whole = true, unreadable = false;
  std::uint64_t frame = 0, total_damaged = 0;
  for (const std::string& path : o.positional) {
    // A track that cannot be read is reported and the others still checked;
    // the frame numbers after it are then uncertain, which the exit status
    // (2) says.
    Status s;
    auto source = FileSource::Open(path, &s);
    TrackScan scan;
    if (source) {
      BlockReader reader(*source);
      s = ScanTrack(reader, &scan);
    }
    if (!s.ok) {
      std::fflush(stdout);
      PrintError(s.message);
      unreadable = true;
      continue;
    }
    const std::string frames =
        scan.records.empty() ? "no frames"
                             : "frames " + std::to_string(frame) + " to " +
                                   std::to_string(frame + scan.records.size() - 1);
    std::printf("%s: %zu records (%s), %zu damaged, %zu gaps\n", path.c_str(), scan.records.size(),
                frames.c_str(), scan.damaged_count(), scan.gaps.size());
    if (scan.header.problems.empty()) {
      std::printf("  header: PCM, 2 channels, 44100 Hz, 16 bits, sizes match the file\n");
    }
    for (const std::string& p : scan.header.problems) std::printf("  header: %s\n", p.c_str());
    if (scan.records.empty()) {
      std::printf("  no frame records found in %llu bytes of sample data (%s)\n",
                  static_cast<unsigned long long>(scan.leading_bytes),
                  scan.leading_all_zero ? "silence" : "not all silence");
    } else if (scan.leading_bytes > 0) {
      std::printf("  %llu bytes before the first record (%s)\n",
                  static_cast<unsigned long long>(scan.leading_bytes),
                  scan.leading_all_zero ? "silence" : "not all silence");
    }
    // Runs of records that follow each other back to back.
    std::size_t gap = 0;
    for (std::size_t i = 0; i < scan.records.size();) {
      std::size_t j = i + 1;
      while (j < scan.records.size() &&
             scan.records[j].offset == scan.records[j - 1].offset + track::kRecordBytes) {
        ++j;
      }
      std::printf("  frames %llu to %llu: %zu records from byte %llu, back to back\n",
                  static_cast<unsigned long long>(frame + i),
                  static_cast<unsigned long long>(frame + j - 1), j - i,
                  static_cast<unsigned long long>(scan.records[i].offset));
      for (std::size_t k = i; k < j; ++k) {
        const RecordInfo& r = scan.records[k];
        if (!r.whole()) {
          std::printf("    damaged: frame %llu at byte %llu: %s\n",
                      static_cast<unsigned long long>(frame + k),
                      static_cast<unsigned long long>(r.offset), DamageText(r).c_str());
        }
      }
      if (j < scan.records.size() && gap < scan.gaps.size() &&
          scan.gaps[gap].offset + scan.gaps[gap].length == scan.records[j].offset) {
        std::printf("  gap: %llu bytes at byte %llu that are not a record\n",
                    static_cast<unsigned long long>(scan.gaps[gap].length),
                    static_cast<unsigned long long>(scan.gaps[gap].offset));
        ++gap;
      }
      i = j;
    }
    if (scan.trailing_bytes > 0) {
      std::printf("  %llu bytes after the last record (%s)\n",
                  static_cast<unsigned long long>(scan.trailing_bytes),
                  scan.trailing_all_zero ? "silence" : "not all silence");
    }
    frame += scan.records.size();
    total_damaged += scan.damaged_count();
    if (!scan.all_whole()) all_whole = false;
  }
  std::printf("%s: %llu frames, %llu damaged\n",
              unreadable ? "NOT all tracks readable" : all_whole ? "all records whole" : "NOT all whole",
              static_cast<unsigned long long>(frame), static_cast<unsigned long long>(total_damaged));
  if (unreadable) return kExitError;
  return all_whole ? kExitOk : kExitDamaged;
}

}  // namespace

const Command kCheckCommand = {"check", kCheckHelp, RunCheck};

}  // namespace inspect
