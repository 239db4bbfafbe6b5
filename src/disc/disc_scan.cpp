#include "disc/disc_scan.h"

#include <algorithm>

#include "track/frame_record.h"
#include "track/track_file.h"

namespace disc {
namespace {

using track::kRecordBytes;
constexpr std::int64_t kLeadIn = track::kLeadInBytes;
// How far from a boundary a track's start may lie and still be taken for
// the start of the track the boundary begins. Far beyond any drive's
// offset, well below the shortest track (300 sectors, 705,600 bytes).
constexpr std::int64_t kMaxShift = 200000;

bool AllZero(BlockReader& reader, std::uint64_t from, std::uint64_t to) {
  for (; from < to; ++from) {
    const std::uint8_t* p = reader.Get(from, 1);
    if (!p || *p) return false;
  }
  return true;
}

}  // namespace

Status ScanDisc(DiscStream& stream, DiscScan* out) {
  *out = DiscScan();
  BlockReader reader(stream);
  Status s = ScanRecords(reader, 0, &out->scan);
  if (!s.ok) return s;
  TrackScan& scan = out->scan;

  // Where tracks really start: the first byte of each lead-in.
  std::vector<std::int64_t> starts;
  if (!scan.records.empty() && scan.leading_all_zero &&
      scan.leading_bytes >= static_cast<std::uint64_t>(kLeadIn)) {
    starts.push_back(static_cast<std::int64_t>(scan.records.front().offset) - kLeadIn);
  }
  for (const Gap& g : scan.gaps) {
    if (g.between_tracks) starts.push_back(static_cast<std::int64_t>(g.offset + g.length) - kLeadIn);
  }
  const auto& pieces = stream.pieces();
  bool agree = true;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const auto b = static_cast<std::int64_t>(pieces[i].start);
    std::optional<std::int64_t> shift;
    for (std::int64_t t : starts) {
      if (std::abs(b - t) <= kMaxShift && (!shift || std::abs(b - t) < std::abs(*shift))) shift = b - t;
    }
    out->boundary_shift.push_back(shift);
    if (shift) {
      if (out->read_offset && *out->read_offset != *shift) agree = false;
      out->read_offset = shift;
    }
  }
  if (!agree) out->read_offset.reset();

  // The first record cut at the start of the stream: its tail is all that
  // lies before the first record found. Either the offset says so (files
  // starting more than the lead-in late lose that much of the first
  // record), or bytes that are not silence run right up to the record,
  // with no lead-in before it.
  if (!scan.records.empty() && scan.records.front().offset > 0 &&
      scan.records.front().offset < kRecordBytes) {
    const std::uint64_t f = scan.records.front().offset;
    const auto d = out->read_offset.value_or(0);
    bool cut = d > kLeadIn && static_cast<std::int64_t>(f) + d - kLeadIn == static_cast<std::int64_t>(kRecordBytes);
    if (!cut && !scan.leading_all_zero) {
      cut = !AllZero(reader, f >= static_cast<std::uint64_t>(kLeadIn) ? f - kLeadIn : 0, f);
      if (!reader.status().ok) return reader.status();
    }
    if (cut) {
      RecordInfo r;
      r.offset = 0;
      r.length = static_cast<std::uint32_t>(f);
      r.missing_front = static_cast<std::uint32_t>(kRecordBytes - f);
      r.damage = kDamageShort | kDamageCutStart;
      scan.records.insert(scan.records.begin(), r);
      scan.leading_bytes = 0;
      scan.leading_all_zero = true;
    }
  }
  // The last record cut at the end of the stream.
  if (!scan.records.empty()) {
    RecordInfo& last = scan.records.back();
    if ((last.damage & kDamageShort) && !(last.damage & kDamageCutStart) &&
        last.offset + last.length == stream.Size()) {
      last.damage |= kDamageCutEnd;
    }
  }
  return Status::Ok();
}

}  // namespace disc
