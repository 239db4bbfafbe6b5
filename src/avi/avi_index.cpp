// The AVI parser's legacy index (idx1), the scan chunk by chunk when no
// index can be used, and the checks every index entry passes (see
// avi_parse.h).
#include <algorithm>

#include "avi/avi_parse.h"

namespace avi {
namespace parse {

void Parser::ClearIndexes() {
  for (Stream& s : movie_.streams) s.index = StreamIndex{};
  budget_ = Budget{};
}

std::size_t Parser::TotalEntries() const {
  std::size_t n = 0;
  for (const Stream& s : movie_.streams) n += s.index.chunks.size();
  return n;
}

// Appends an entry while the movie's budget lasts.
bool Parser::Add(std::uint64_t data_pos, std::uint32_t size, bool key, StreamIndex* to) {
  if (budget_.entries_left == 0) return false;
  --budget_.entries_left;
  to->chunks.push_back({data_pos, size, key});
  return true;
}

// Whether a chunk header with `id` (or, unless exact_id, any data id of the
// same stream) and `size` is at header_pos, with all its data in the file.
//
// Every index entry is checked this way, thousands per movie, so the headers
// are read through a small window: a picture chunk's header is usually
// followed within a few KiB by the next sound chunk's and picture chunk's,
// and one read then serves several checks.
bool Parser::ChunkIsAt(std::uint64_t header_pos, std::uint32_t id, bool exact_id,
                       std::uint32_t size) {
  if (header_pos > file_.size() || file_.size() - header_pos < kChunkHeaderSize + std::uint64_t{size})
    return false;
  const std::span<const std::uint8_t> b = headers_.At(header_pos, kChunkHeaderSize, file_.size());
  if (b.empty()) return false;
  std::uint32_t found = Le32(b, 0);
  bool id_ok = exact_id ? found == id : DataChunkStream(found) == DataChunkStream(id);
  return id_ok && Le32(b, 4) == size;
}

bool Parser::BuildFromIdx1() {
  if (movi_.empty()) return false;
  const std::uint64_t avail = idx1_.children_end() - idx1_.data();  // cut at the file's end
  const std::uint64_t count = std::min<std::uint64_t>(idx1_.size, avail) / kIdx1EntrySize;
  if (count == 0) return false;

  constexpr std::size_t kBlockEntries = 4096;
  std::vector<std::uint8_t> block;
  std::uint64_t base = 0;
  bool base_known = false;
  for (std::uint64_t first = 0; first < count; first += kBlockEntries) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockEntries, count - first));
    block.resize(n * kIdx1EntrySize);
    if (!file_.ReadAt(idx1_.data() + first * kIdx1EntrySize, block)) return false;
    for (std::size_t i = 0; i < n; ++i) {
      std::span<const std::uint8_t> e = std::span(block).subspan(i * kIdx1EntrySize, kIdx1EntrySize);
      const std::uint32_t id = Le32(e, 0);
      const std::uint32_t flags = Le32(e, 4);
      const std::uint32_t offset = Le32(e, 8);
      const std::uint32_t size = Le32(e, 12);
      if ((flags & kAviifList) || id == kRec || id == kListId) continue;
      const int stream = DataChunkStream(id);
      if (stream < 0 || static_cast<std::size_t>(stream) >= movie_.streams.size()) continue;
      if (!base_known) {
        // Relative offsets count from the 'movi' type; absolute ones from 0.
        const std::uint64_t relative = movi_.front().type_pos;
        if (ChunkIsAt(relative + offset, id, true, size)) {
          base = relative;
          movie_.index_source = IndexSource::kIdx1Relative;
        } else if (ChunkIsAt(offset, id, true, size)) {
          base = 0;
          movie_.index_source = IndexSource::kIdx1Absolute;
        } else {
          return false;
        }
        base_known = true;
      } else if (!ChunkIsAt(base + offset, id, true, size)) {
        return false;
      }
      if (!Add(base + offset + kChunkHeaderSize, size, (flags & kAviifKeyFrame) != 0,
               &movie_.streams[stream].index))
        return false;
    }
  }
  return base_known;
}

void Parser::BuildFromScan() {
  movie_.index_source = IndexSource::kScan;
  bool stop = false;
  for (const MoviList& m : movi_) {
    if (stop) break;
    ScanList(m.begin, m.end, 0, &stop);
  }
}

void Parser::ScanList(std::uint64_t begin, std::uint64_t end, int depth, bool* stop) {
  ChunkWalker walk(file_, begin, end);
  Chunk c;
  while (!*stop && walk.Next(&c)) {
    if (!c.complete()) return;  // cut short: dropped, and nothing after it is known
    if (c.id == kListId && c.is_list()) {
      if (c.list_type == kRec && depth < kMaxListDepth) ScanList(c.children_begin(), c.children_end(), depth + 1, stop);
      continue;
    }
    const int stream = DataChunkStream(c.id);
    if (stream < 0 || static_cast<std::size_t>(stream) >= movie_.streams.size()) continue;
    if (!Add(c.data(), c.size, false, &movie_.streams[stream].index)) *stop = true;
  }
}

}  // namespace parse
}  // namespace avi
