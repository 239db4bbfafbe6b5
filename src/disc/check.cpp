/*
 * Checks a disc's track files: they are opened as one stream, scanned for frame records, and a
 * report is built for each file in order, splitting the scan's records and gaps at each file's
 * end. Each file's lines give its record count and damage, its WAV header and byte order, the runs
 * of back-to-back records with their damaged ones, a record running on into the next file, gaps,
 * and the bytes before and after the records; the read offset follows. The text is then split into
 * lines, and the counts kept for Summary().
 */
#include "disc/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disc/disc_scan.h"
#include "disc/disc_stream.h"
#include "platform/console_text.h"
#include "track/frame_record.h"

namespace disc {
namespace {

// Appends what std::printf would write.
void AppendF(std::string* text, const char* format, ...) KESTRIX_PRINTF_FORMAT(2, 3);
// The first vsnprintf only measures; a va_list is used up once read, so a copy serves the second
// call, which writes into the grown string including the terminating null, then trimmed off.
void AppendF(std::string* text, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // An empty result or an encoding error (negative) appends nothing.
  if (n > 0) {
    const std::size_t at = text->size();
    text->resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text->data() + at, static_cast<std::size_t>(n) + 1, format, again);
    text->resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

using ull = unsigned long long;

std::string Silence(bool zero) { return zero ? "silence" : "not all silence"; }

// "120 samples (480 bytes)", or bytes alone when not whole samples.
std::string ShiftText(std::int64_t bytes) {
  // Samples here are 4-byte stereo frames: -480 gives "120 samples (480 bytes)", 6 gives "6
  // bytes"; the sign is dropped and the caller says late or early.
  const std::int64_t b = std::llabs(bytes);
  if (b % 4 != 0) return std::to_string(b) + " bytes";
  return std::to_string(b / 4) + " samples (" + std::to_string(b) + " bytes)";
}

void AppendReadOffset(const DiscScan& disc, std::string* text) {
  // No boundaries, no line. A read offset agreed by all boundaries is printed once; otherwise each
  // boundary's shift is listed, unless none was found at all.
  if (disc.boundary_shift.empty()) return;
  if (disc.read_offset) {
    const std::int64_t d = *disc.read_offset;
    if (d == 0) {
      AppendF(text, "read offset: none; each file starts where its track does\n");
    } else if (d > 0) {
      AppendF(text, "read offset: %s late; each file starts that far into its track, and the\n"
              "  records moved into the file before are found whole\n", ShiftText(d).c_str());
    } else {
      AppendF(text, "read offset: %s early; each file starts with the end of the track before,\n"
              "  and the records moved into the next file are found whole\n", ShiftText(d).c_str());
    }
    return;
  }
  bool any = false;
  for (const auto& s : disc.boundary_shift) any = any || s;
  if (!any) return;
  AppendF(text, "read offset: not the same at every boundary:");
  for (std::size_t i = 0; i < disc.boundary_shift.size(); ++i) {
    const auto& s = disc.boundary_shift[i];
    // Each boundary prints "?" when unknown, "0", or its shift with late or early, comma
    // separated.
    AppendF(text, " %s", !s ? "?" : *s == 0 ? "0" : (ShiftText(*s) + (*s > 0 ? " late" : " early")).c_str());
    if (i + 1 < disc.boundary_shift.size()) AppendF(text, ",");
  }
  AppendF(text, "\n");
}

}  // namespace

Status CheckTracks(const std::vector<std::string>& paths, CheckReport* out) {
  *out = CheckReport();
  // An input that cannot be read is reported and the others still checked;
  // the frame numbers after it are then uncertain.
  DiscStream stream;
  stream.Open(paths, &out->problems);
  DiscScan disc;
  Status s = ScanDisc(stream, &disc);
  if (!s.ok) return s;
  std::string report;
  std::string* text = &report;
  const TrackScan& scan = disc.scan;
  const auto& pieces = stream.pieces();
  const auto& records = scan.records;
  // r and gap move forward across the pieces: the loop relies on records and gaps ordered by
  // offset, each piece taking those from where the last stopped up to its end.
  std::size_t r = 0, gap = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const StreamPiece& p = pieces[i];
    const std::uint64_t end = p.start + p.length;
    std::size_t first = r, last = r;
    while (last < records.size() && records[last].offset < end) ++last;
    std::size_t damaged = 0, gaps = 0;
    for (std::size_t k = first; k < last; ++k) damaged += !records[k].whole();
    // Gaps are counted from `gap`, which the run loop below advances; silence between tracks is
    // not counted.
    for (std::size_t g = gap; g < scan.gaps.size() && scan.gaps[g].offset < end; ++g) {
      gaps += !scan.gaps[g].between_tracks;
    }
    // Frame numbers are record indexes over the whole disc, e.g. a second file holding records 120
    // to 239.
    const std::string frames = first == last ? "no frames"
                                             : "frames " + std::to_string(first) + " to " +
                                                   std::to_string(last - 1);
    AppendF(text, "%s: %zu records (%s), %zu damaged, %zu gaps\n", p.name.c_str(), last - first,
            frames.c_str(), damaged, gaps);
    if (p.header_checked) {
      if (p.header.problems.empty()) {
        AppendF(text, "  header: PCM, 2 channels, 44100 Hz, 16 bits, sizes match the file\n");
      }
      for (const std::string& h : p.header.problems) AppendF(text, "  header: %s\n", h.c_str());
    }
    if (p.swapped) AppendF(text, "  samples big-endian (MOTOROLA byte order), read swapped\n");
    // Bytes before the first record are reported only with the first file, those after the last
    // only with the last.
    if (i == 0) {
      if (records.empty()) {
        AppendF(text, "  no frame records found in %llu bytes of sample data (%s)\n",
                static_cast<ull>(scan.leading_bytes), Silence(scan.leading_all_zero).c_str());
      } else if (scan.leading_bytes > 0) {
        AppendF(text, "  %llu bytes before the first record (%s)\n", static_cast<ull>(scan.leading_bytes),
                Silence(scan.leading_all_zero).c_str());
      }
    }
    // Runs of records that follow each other back to back.
    for (std::size_t k = first; k < last;) {
      std::size_t j = k + 1;
      while (j < last && records[j].offset == records[j - 1].offset + track::kRecordBytes) ++j;
      AppendF(text, "  frames %llu to %llu: %zu records from byte %llu, back to back\n",
              static_cast<ull>(k), static_cast<ull>(j - 1), j - k,
              static_cast<ull>(stream.FileOffset(records[k].offset)));
      for (std::size_t m = k; m < j; ++m) {
        const RecordInfo& info = records[m];
        if (!info.whole()) {
          AppendF(text, "    damaged: frame %llu at byte %llu: %s\n", static_cast<ull>(m),
                  static_cast<ull>(stream.FileOffset(info.offset)), DamageText(info).c_str());
        }
      }
      const RecordInfo& tail = records[j - 1];
      // Only the last run of a piece can run on, and only into a next piece; its overhang is how
      // many of its bytes lie past this piece's end.
      if (j == last && i + 1 < pieces.size() && tail.offset + tail.length > end) {
        AppendF(text, "  frame %llu runs on into %s (%llu of its bytes)\n", static_cast<ull>(j - 1),
                pieces[i + 1].name.c_str(), static_cast<ull>(tail.offset + tail.length - end));
      }
      // A gap is reported after the run it ends at: it must finish exactly where the next record
      // starts.
      if (j < records.size() && gap < scan.gaps.size() &&
          scan.gaps[gap].offset + scan.gaps[gap].length == records[j].offset) {
        const Gap& g = scan.gaps[gap];
        // Bytes of a record run on into the next file put the gap there.
        const std::size_t in = stream.PieceAt(g.offset);
        const std::string where = std::to_string(stream.FileOffset(g.offset)) +
                                  (in == i ? "" : " of " + pieces[in].name);
        if (g.between_tracks) {
          AppendF(text, "  silence between tracks: %llu bytes at byte %s\n", static_cast<ull>(g.length),
                  where.c_str());
        } else {
          AppendF(text, "  gap: %llu bytes at byte %s that are not a record\n", static_cast<ull>(g.length),
                  where.c_str());
        }
        ++gap;
      }
      k = j;
    }
    if (i + 1 == pieces.size() && !records.empty() && scan.trailing_bytes > 0) {
      AppendF(text, "  %llu bytes after the last record (%s)\n", static_cast<ull>(scan.trailing_bytes),
              Silence(scan.trailing_all_zero).c_str());
    }
    r = last;
  }
  AppendReadOffset(disc, text);
  out->frames = records.size();
  out->damaged = scan.damaged_count();
  out->records_whole = scan.all_whole();
  // Each line is cut at its newline; a text whose end has none still yields its last line.
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find('\n', at);
    out->lines.push_back(report.substr(at, end - at));
    at = end == std::string::npos ? report.size() : end + 1;
  }
  return Status::Ok();
}

std::string CheckReport::Summary() const {
  // Unreadable tracks outrank damage in the summary's opening words.
  return std::string(!problems.empty() ? "NOT all tracks readable" : records_whole ? "all records whole" : "NOT all whole") +
         ": " + std::to_string(frames) + " frames, " + std::to_string(damaged) + " damaged";
}

std::string DamageText(const RecordInfo& r) {
  std::string t;
  auto add = [&](const std::string& part) { t += (t.empty() ? "" : ", ") + part; };
  // Each kind of damage present is listed, comma separated; only one of the cut-off kinds is
  // named, the start one first.
  if (r.damage & kDamageSync) add("sync (" + std::to_string(r.bad_lead) + " of 24 lead groups wrong)");
  if (r.damage & kDamageIndex) add("index (" + std::to_string(r.bad_index) + " of 12 groups wrong)");
  if (r.damage & kDamageFill) add("fill (" + std::to_string(r.bad_fill) + " of 4 groups wrong)");
  if (r.damage & kDamageCutStart) {
    add("cut off at the start of the disc by the read offset (the last " + std::to_string(r.length) +
        " of 19600 bytes read)");
  } else if (r.damage & kDamageCutEnd) {
    add("cut off at the end of the disc or file (" + std::to_string(r.length) +
        " of 19600 bytes read; a read offset, or a file cut short)");
  } else if (r.damage & kDamageShort) {
    add("cut short (" + std::to_string(r.length) + " of 19600 bytes)");
  }
  return t;
}

}  // namespace disc
