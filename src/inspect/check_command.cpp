// kestrix-inspect check: find and verify every frame record of the tracks.
#include "inspect/command.h"
#include "inspect/track_order.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "inspect/disc_scan.h"
#include "inspect/disc_stream.h"
#include "platform/console_text.h"

namespace inspect {
namespace {

constexpr const char* kCheckHelp =
    "usage: kestrix-inspect check INPUT...\n"
    "\n"
    "Finds every frame record by its sync pattern, so tracks ripped with an offset\n"
    "(bytes added in front or cut from the start), with another header or none, or\n"
    "with damage are still read. An input is a track file, a CUE sheet with its\n"
    "BINARY or MOTOROLA image (one file or one per track), or a raw .bin image in\n"
    "either byte order. The inputs are read as one stream, as a disc plays them, so\n"
    "a record that a drive's read offset moved across the boundary between two\n"
    "ripped tracks is found whole; the silence between tracks is not damage, and\n"
    "the read offset seen at the boundaries is reported.\n"
    "\n"
    "Verifies each record's sync, index and fill groups and the WAV header, and\n"
    "prints per track where the records start, the damaged ones, and any gaps\n"
    "between records. A record cut off by the read offset at the very start or end\n"
    "of the disc is reported and counts as damaged. Header mismatches are reported\n"
    "but do not change the exit status, since ripped tracks often carry a header of\n"
    "their own.\n"
    "\n"
    "exit status: 0 when every record of every track is whole and there are no gaps,\n"
    "1 when something is damaged or missing, 2 when an input cannot be read.\n";

using ull = unsigned long long;

std::string Silence(bool zero) { return zero ? "silence" : "not all silence"; }

// "120 samples (480 bytes)", or bytes alone when not whole samples.
std::string ShiftText(std::int64_t bytes) {
  const std::int64_t b = std::llabs(bytes);
  if (b % 4 != 0) return std::to_string(b) + " bytes";
  return std::to_string(b / 4) + " samples (" + std::to_string(b) + " bytes)";
}

void PrintReadOffset(const DiscScan& disc) {
  if (disc.boundary_shift.empty()) return;
  if (disc.read_offset) {
    const std::int64_t d = *disc.read_offset;
    if (d == 0) {
      platform::PrintF(stdout, "read offset: none; each file starts where its track does\n");
    } else if (d > 0) {
      platform::PrintF(stdout, "read offset: %s late; each file starts that far into its track, and the\n"
                  "  records moved into the file before are found whole\n", ShiftText(d).c_str());
    } else {
      platform::PrintF(stdout, "read offset: %s early; each file starts with the end of the track before,\n"
                  "  and the records moved into the next file are found whole\n", ShiftText(d).c_str());
    }
    return;
  }
  bool any = false;
  for (const auto& s : disc.boundary_shift) any = any || s;
  if (!any) return;
  platform::PrintF(stdout, "read offset: not the same at every boundary:");
  for (std::size_t i = 0; i < disc.boundary_shift.size(); ++i) {
    const auto& s = disc.boundary_shift[i];
    platform::PrintF(stdout, " %s", !s ? "?" : *s == 0 ? "0" : (ShiftText(*s) + (*s > 0 ? " late" : " early")).c_str());
    if (i + 1 < disc.boundary_shift.size()) platform::PrintF(stdout, ",");
  }
  platform::PrintF(stdout, "\n");
}

int RunCheck(const Options& o) {
  if (o.positional.empty()) {
    PrintError("no input given (see 'kestrix-inspect check --help')");
    return kExitError;
  }
  // An input that cannot be read is reported and the others still checked;
  // the frame numbers after it are then uncertain, which the exit status
  // (2) says.
  DiscStream stream;
  std::vector<std::string> problems;
  stream.Open(OrderTracks(o.positional), &problems);
  const bool unreadable = !problems.empty();
  for (const std::string& p : problems) PrintError(p);
  DiscScan disc;
  Status s = ScanDisc(stream, &disc);
  if (!s.ok) {
    PrintError(s.message);
    return kExitError;
  }
  const TrackScan& scan = disc.scan;
  const auto& pieces = stream.pieces();
  const auto& records = scan.records;
  std::size_t r = 0, gap = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const StreamPiece& p = pieces[i];
    const std::uint64_t end = p.start + p.length;
    std::size_t first = r, last = r;
    while (last < records.size() && records[last].offset < end) ++last;
    std::size_t damaged = 0, gaps = 0;
    for (std::size_t k = first; k < last; ++k) damaged += !records[k].whole();
    for (std::size_t g = gap; g < scan.gaps.size() && scan.gaps[g].offset < end; ++g) {
      gaps += !scan.gaps[g].between_tracks;
    }
    const std::string frames = first == last ? "no frames"
                                             : "frames " + std::to_string(first) + " to " +
                                                   std::to_string(last - 1);
    platform::PrintF(stdout, "%s: %zu records (%s), %zu damaged, %zu gaps\n", p.name.c_str(), last - first,
                frames.c_str(), damaged, gaps);
    if (p.header_checked) {
      if (p.header.problems.empty()) {
        platform::PrintF(stdout, "  header: PCM, 2 channels, 44100 Hz, 16 bits, sizes match the file\n");
      }
      for (const std::string& h : p.header.problems) platform::PrintF(stdout, "  header: %s\n", h.c_str());
    }
    if (p.swapped) platform::PrintF(stdout, "  samples big-endian (MOTOROLA byte order), read swapped\n");
    if (i == 0) {
      if (records.empty()) {
        platform::PrintF(stdout, "  no frame records found in %llu bytes of sample data (%s)\n",
                    static_cast<ull>(scan.leading_bytes), Silence(scan.leading_all_zero).c_str());
      } else if (scan.leading_bytes > 0) {
        platform::PrintF(stdout, "  %llu bytes before the first record (%s)\n", static_cast<ull>(scan.leading_bytes),
                    Silence(scan.leading_all_zero).c_str());
      }
    }
    // Runs of records that follow each other back to back.
    for (std::size_t k = first; k < last;) {
      std::size_t j = k + 1;
      while (j < last && records[j].offset == records[j - 1].offset + track::kRecordBytes) ++j;
      platform::PrintF(stdout, "  frames %llu to %llu: %zu records from byte %llu, back to back\n",
                  static_cast<ull>(k), static_cast<ull>(j - 1), j - k,
                  static_cast<ull>(stream.FileOffset(records[k].offset)));
      for (std::size_t m = k; m < j; ++m) {
        const RecordInfo& info = records[m];
        if (!info.whole()) {
          platform::PrintF(stdout, "    damaged: frame %llu at byte %llu: %s\n", static_cast<ull>(m),
                      static_cast<ull>(stream.FileOffset(info.offset)), DamageText(info).c_str());
        }
      }
      const RecordInfo& tail = records[j - 1];
      if (j == last && i + 1 < pieces.size() && tail.offset + tail.length > end) {
        platform::PrintF(stdout, "  frame %llu runs on into %s (%llu of its bytes)\n", static_cast<ull>(j - 1),
                    pieces[i + 1].name.c_str(), static_cast<ull>(tail.offset + tail.length - end));
      }
      if (j < records.size() && gap < scan.gaps.size() &&
          scan.gaps[gap].offset + scan.gaps[gap].length == records[j].offset) {
        const Gap& g = scan.gaps[gap];
        // Bytes of a record run on into the next file put the gap there.
        const std::size_t in = stream.PieceAt(g.offset);
        const std::string where = std::to_string(stream.FileOffset(g.offset)) +
                                  (in == i ? "" : " of " + pieces[in].name);
        if (g.between_tracks) {
          platform::PrintF(stdout, "  silence between tracks: %llu bytes at byte %s\n", static_cast<ull>(g.length),
                      where.c_str());
        } else {
          platform::PrintF(stdout, "  gap: %llu bytes at byte %s that are not a record\n", static_cast<ull>(g.length),
                      where.c_str());
        }
        ++gap;
      }
      k = j;
    }
    if (i + 1 == pieces.size() && !records.empty() && scan.trailing_bytes > 0) {
      platform::PrintF(stdout, "  %llu bytes after the last record (%s)\n", static_cast<ull>(scan.trailing_bytes),
                  Silence(scan.trailing_all_zero).c_str());
    }
    r = last;
  }
  PrintReadOffset(disc);
  const bool all_whole = scan.all_whole();
  platform::PrintF(stdout, "%s: %llu frames, %llu damaged\n",
              unreadable ? "NOT all tracks readable" : all_whole ? "all records whole" : "NOT all whole",
              static_cast<ull>(records.size()), static_cast<ull>(scan.damaged_count()));
  if (unreadable) return kExitError;
  return all_whole ? kExitOk : kExitDamaged;
}

}  // namespace

const Command kCheckCommand = {"check", kCheckHelp, RunCheck};

}  // namespace inspect
