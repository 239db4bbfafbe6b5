// The AVI parser's OpenDML indexes: a super index (indx) per stream naming
// standard indexes (ix##) of the chunks, for files past 1 GiB (see
// avi_parse.h).
#include <algorithm>
#include <set>

#include "avi/avi_parse.h"

namespace avi {
namespace parse {

// Fails as a whole if any picture or sound stream lacks a super index or has one rejected; the
// caller then clears the partial entries. The standard-index byte budget starts at the file's
// size.
bool Parser::BuildFromOpenDml() {
  budget_.std_index_bytes_left = file_.size();
  for (std::size_t n = 0; n < movie_.streams.size(); ++n) {
    Stream& s = movie_.streams[n];
    if (s.header.type != kTypeVideo && s.header.type != kTypeAudio) continue;
    if (s.super_index.empty()) return false;
    // Each stream gets its own set, so a repeated offset is judged within one super index only.
    std::set<std::uint64_t> seen;
    if (!ReadOdmlIndex(s.super_index, static_cast<int>(n), 0, &seen, &s.index)) return false;
  }
  movie_.index_source = IndexSource::kOpenDml;
  // Entries must exist: indexes with nothing in use leave the frames to the scan.
  return TotalEntries() > 0;
}

// Reads one OpenDML index chunk's data: a super index (depth 0 only), whose
// entries point at standard indexes, or a standard index of chunks.
bool Parser::ReadOdmlIndex(std::span<const std::uint8_t> body, int stream, int depth,
                           std::set<std::uint64_t>* seen, StreamIndex* out) {
  if (body.size() < kOdmlHeaderSize) return false;
  const std::uint16_t longs_per_entry = Le16(body, 0);
  const std::uint8_t type = body[3];
  const std::uint32_t in_use = Le32(body, 4);
  const std::uint32_t chunk_id = Le32(body, 8);
  // The index must name this stream's data, so an index of 01wb chunks cannot fill stream 0.
  if (DataChunkStream(chunk_id) != stream) return false;
  // Counts are capped to what fits: an in_use of 0xFFFFFFFF in a 56-byte body with 4-long entries
  // reads (56 - 24) / 16 = 2 entries.
  const std::size_t room = body.size() - kOdmlHeaderSize;

  if (type == kIndexOfIndexes) {
    // A super index is taken at depth 0 only, which ends the recursion at depth 1; its entries
    // must hold at least 16 bytes.
    if (depth != 0 || longs_per_entry < kSuperEntrySize / 4) return false;
    const std::size_t stride = std::size_t{longs_per_entry} * 4;
    const std::size_t count = std::min<std::size_t>(in_use, room / stride);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = kOdmlHeaderSize + i * stride;
      const std::uint64_t offset = Le64(body, at);
      if (!seen->insert(offset).second) return false;  // listed twice: a loop
      std::array<std::uint8_t, kChunkHeaderSize> head{};
      if (offset > file_.size() || file_.size() - offset < kChunkHeaderSize) return false;
      if (!file_.ReadAt(offset, head)) return false;
      const std::uint32_t size = Le32(head, 4);
      // The size comes from the pointed-at chunk's own header, and must fit the OpenDML header,
      // the 32 MiB cap and the file.
      if (size < kOdmlHeaderSize || size > kMaxStdIndexBytes ||
          file_.size() - offset - kChunkHeaderSize < size)
        return false;
      // The budget is shared by all streams; once it runs out, the whole OpenDML build fails.
      if (size > budget_.std_index_bytes_left) return false;
      budget_.std_index_bytes_left -= size;
      std::vector<std::uint8_t> std_index(size);
      if (!file_.ReadAt(offset + kChunkHeaderSize, std_index)) return false;
      if (!ReadOdmlIndex(std_index, stream, depth + 1, seen, out)) return false;
    }
    return true;
  }
  if (type == kIndexOfChunks) {
    if (longs_per_entry < 2) return false;
    // Entry offsets count from this base and point at chunk data, past the 8-byte header.
    const std::uint64_t base = Le64(body, 12);
    const std::size_t stride = std::size_t{longs_per_entry} * 4;
    const std::size_t count = std::min<std::size_t>(in_use, room / stride);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = kOdmlHeaderSize + i * stride;
      const std::uint32_t rel = Le32(body, at);
      const std::uint32_t raw_size = Le32(body, at + 4);
      // The top bit of dwSize flags a non-key frame: a raw 0x80000100 is a 256-byte chunk that is
      // not a key frame.
      const std::uint32_t size = raw_size & ~kOdmlNotKeyFrame;
      const std::uint64_t data_pos = base + rel;
      if (data_pos < base || data_pos < kChunkHeaderSize) return false;  // wrapped
      // Any data id of the stream is accepted, so a 00db chunk passes for a 00dc index.
      if (!ChunkIsAt(data_pos - kChunkHeaderSize, chunk_id, false, size)) return false;
      if (!Add(data_pos, size, (raw_size & kOdmlNotKeyFrame) == 0, out)) return false;
    }
    return true;
  }
  // Any other index type is refused.
  return false;
}

}  // namespace parse
}  // namespace avi
