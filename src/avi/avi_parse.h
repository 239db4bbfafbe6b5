// Inside the AVI reader: the parser of one movie's RIFF structure, its
// headers and its indexes. ParseAvi (avi_parser.h) runs it. The work is in
// three files: avi_parser.cpp (the RIFF parts, the headers, and the choice
// of index), avi_index.cpp (the legacy idx1 index, the scan chunk by chunk
// when no index can be used, and the checks every entry passes) and
// avi_index_opendml.cpp (OpenDML's super and standard indexes).
#ifndef KESTRIX_AVI_AVI_PARSE_H_
#define KESTRIX_AVI_AVI_PARSE_H_

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "avi/avi_parser.h"

namespace avi {
namespace parse {

inline constexpr std::uint32_t kHdrl = FourCc('h', 'd', 'r', 'l');
inline constexpr std::uint32_t kAvih = FourCc('a', 'v', 'i', 'h');
inline constexpr std::uint32_t kStrl = FourCc('s', 't', 'r', 'l');
inline constexpr std::uint32_t kStrh = FourCc('s', 't', 'r', 'h');
inline constexpr std::uint32_t kStrf = FourCc('s', 't', 'r', 'f');
inline constexpr std::uint32_t kStrn = FourCc('s', 't', 'r', 'n');
inline constexpr std::uint32_t kIndx = FourCc('i', 'n', 'd', 'x');
inline constexpr std::uint32_t kOdml = FourCc('o', 'd', 'm', 'l');
inline constexpr std::uint32_t kDmlh = FourCc('d', 'm', 'l', 'h');
inline constexpr std::uint32_t kMovi = FourCc('m', 'o', 'v', 'i');
inline constexpr std::uint32_t kRec = FourCc('r', 'e', 'c', ' ');
inline constexpr std::uint32_t kIdx1 = FourCc('i', 'd', 'x', '1');

inline constexpr std::uint32_t kAvihMinSize = 40;
inline constexpr std::uint32_t kStrhMinSize = 48;
inline constexpr std::uint32_t kStrhFullSize = 56;
inline constexpr std::uint32_t kMaxNameBytes = 256;

// idx1 entries: ckid, dwFlags, dwChunkOffset, dwChunkLength.
inline constexpr std::uint32_t kIdx1EntrySize = 16;
inline constexpr std::uint32_t kAviifList = 0x01;
inline constexpr std::uint32_t kAviifKeyFrame = 0x10;

// OpenDML index chunks (indx, ix##): wLongsPerEntry, bIndexSubType,
// bIndexType, nEntriesInUse, dwChunkId, then 12 bytes that depend on the
// type, then the entries.
inline constexpr std::uint32_t kOdmlHeaderSize = 24;
inline constexpr std::uint8_t kIndexOfIndexes = 0x00;
inline constexpr std::uint8_t kIndexOfChunks = 0x01;
inline constexpr std::uint32_t kSuperEntrySize = 16;  // qwOffset, dwSize, dwDuration
inline constexpr std::uint32_t kOdmlNotKeyFrame = 0x80000000u;
inline constexpr std::uint32_t kMaxStdIndexBytes = 32 << 20;

inline bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

struct MoviList {
  std::uint64_t type_pos;  // position of the 'movi' type: idx1 offsets count from here
  std::uint64_t begin;
  std::uint64_t end;
};

// Shared by all streams: how many more index entries the movie may hold, and
// how many more bytes of OpenDML standard indexes may be read. Real standard
// indexes never overlap, so together they fit in the file; a super index
// whose entries point into one another (each at a different offset) would
// otherwise have the same bytes read over and over, thousands of times.
struct Budget {
  std::size_t entries_left = kMaxIndexEntries;
  std::uint64_t std_index_bytes_left = 0;
};

class Parser {
 public:
  Parser(const FileReader& file, Movie* movie) : file_(file), movie_(*movie), headers_(file) {}

  ParseResult Run();

 private:
  bool ReadChunkData(const Chunk& c, std::uint32_t max, std::vector<std::uint8_t>* out) {
    std::uint32_t n = std::min(c.size, max);
    out->assign(n, 0);
    return file_.ReadAt(c.data(), *out);
  }
  void ParsePart(const Chunk& riff, bool first);
  void ParseHdrl(const Chunk& hdrl);
  void ParseStrl(const Chunk& strl);
  void ParseOdml(const Chunk& odml);

  void ClearIndexes();
  bool BuildFromOpenDml();
  bool ReadOdmlIndex(std::span<const std::uint8_t> body, int stream, int depth,
                     std::set<std::uint64_t>* seen, StreamIndex* out);
  bool BuildFromIdx1();
  void BuildFromScan();
  void ScanList(std::uint64_t begin, std::uint64_t end, int depth, bool* stop);
  bool ChunkIsAt(std::uint64_t header_pos, std::uint32_t id, bool exact_id, std::uint32_t size);
  bool Add(std::uint64_t data_pos, std::uint32_t size, bool key, StreamIndex* to);
  std::size_t TotalEntries() const;

  const FileReader& file_;
  Movie& movie_;
  bool have_hdrl_ = false;
  bool have_avih_ = false;
  bool have_idx1_ = false;
  Chunk idx1_;
  std::vector<MoviList> movi_;
  Budget budget_;
  ReadWindow headers_;  // what ChunkIsAt read last
};

}  // namespace parse
}  // namespace avi

#endif  // KESTRIX_AVI_AVI_PARSE_H_
