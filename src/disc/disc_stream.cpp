/*
 * Builds one read-only byte stream out of track files and CUE sheets, in the order they are given.
 * Each input becomes one or more StreamPiece entries laid end to end by AddPiece(). For raw data,
 * byte order is taken from where the record sync pattern first shows up, and PieceAt() and
 * ReadAt() map stream positions back to positions in the files. The stream owns every source it
 * opens and keeps them in sources_, while the pieces only point at them.
 */
#include "disc/disc_stream.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "disc/cue_sheet.h"
#include "platform/file_names.h"
#include "track/cd_layout.h"
#include "track/frame_record.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

// Byte order detection looks no further than 64 MiB into a piece.
constexpr std::uint64_t kDetectBytes = 64u << 20;
// A sheet larger than 1 MiB is refused before it is read into memory.
constexpr std::uint64_t kMaxCueBytes = 1u << 20;

// The result keeps its dot, for example ".cue", which is what the callers compare with.
std::string LowerExtension(const std::string& path) {
  std::string e = platform::NameOf(platform::PathOf(path).extension());
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// The first position in [from, to) where `pattern` starts twice, ten bytes
// apart (two lead groups of a record); `to` when nowhere.
std::uint64_t FindTwice(BlockReader& reader, std::span<const std::uint8_t> pattern,
                        std::uint64_t from, std::uint64_t to) {
  while (true) {
    const std::uint64_t q = reader.Find(pattern, from, to);
    // A read error also gives `to`, so callers must check reader.status() to tell it from "not
    // found".
    if (q >= to || !reader.status().ok) return to;
    // A hit whose second copy would run past `to` is not taken, and the search goes on from the
    // next byte.
    if (q + track::kGroupBytes + pattern.size() <= to) {
      const std::uint8_t* next = reader.Get(q + track::kGroupBytes, pattern.size());
      if (next && std::memcmp(next, pattern.data(), pattern.size()) == 0) return q;
    }
    from = q + 1;
  }
}

// The sample data of a WAV file: to the end of the file, as a track is
// read whatever its header says, unless another chunk plainly follows the
// data chunk (a ripper's tags), which is then left out.
std::uint64_t DataLength(BlockReader& reader, const HeaderCheck& header) {
  const std::uint64_t size = reader.source().Size();
  const std::uint64_t available = size - header.data_offset;
  const std::uint64_t declared = header.data_size;
  if (declared == 0 || declared >= available) return available;
  // Chunks are padded to even length, so an odd declared size skips one byte more. For example,
  // with data at 44, 1000 bytes declared and a 2,000-byte file, the next chunk is at 1044, its
  // 8-byte header fits, and 1000 is kept only if the four id bytes are printable ASCII.
  const std::uint64_t next = header.data_offset + declared + (declared & 1u);
  if (next + 8 > size) return available;
  const std::uint8_t* id = reader.Get(next, 4);
  if (!id) return available;
  for (int i = 0; i < 4; ++i) {
    if (id[i] < 0x20 || id[i] > 0x7E) return available;
  }
  return declared;
}

}  // namespace

Status DetectByteOrder(ByteSource& source, std::uint64_t offset, std::uint64_t length,
                       std::optional<bool>* big) {
  // The lead block as written, and as it reads with each byte pair
  // swapped (groups start at even positions): 81 E3 | E3 C7 | C7 81 | 81
  // E3 | C7 s becomes E3 81 C7 E3 81 C7 E3 81 s C7.
  const std::span<const std::uint8_t> native(track::kLeadBlock);
  std::array<std::uint8_t, 8> swapped;
  // Builds the first eight lead-block bytes with each byte pair exchanged, which is how the
  // pattern appears in data whose samples are byte-swapped.
  for (std::size_t i = 0; i < swapped.size(); ++i) swapped[i] = track::kLeadBlock[i ^ 1];
  BlockReader reader(source);
  const std::uint64_t to = offset + std::min(length, kDetectBytes);
  const std::uint64_t a = FindTwice(reader, native, offset, to);
  if (!reader.status().ok) return reader.status();
  // The swapped search stops where the native one hit, so "big" is chosen only when the swapped
  // pattern comes strictly first.
  const std::uint64_t b = FindTwice(reader, swapped, offset, std::min(to, a));
  if (!reader.status().ok) return reader.status();
  // When neither order is found, *big is left as the caller set it.
  if (a < to || b < to) *big = b < a;
  return Status::Ok();
}

void DiscStream::AddPiece(StreamPiece piece) {
  // Each piece starts where the one before it ends, so pieces tile the stream in the order they
  // are added.
  piece.start = size_;
  size_ += piece.length;
  pieces_.push_back(std::move(piece));
}

Status DiscStream::AddTrackFile(std::unique_ptr<ByteSource> source, bool image) {
  StreamPiece piece;
  piece.name = source->Name();
  // The raw pointer is taken before ownership moves into sources_, and it stays valid because the
  // stream keeps the unique_ptr.
  piece.source = source.get();
  const std::uint64_t size = source->Size();
  // Images skip the header check. Their header stays default, with no data found and no RIFF
  // found, so the whole file is sample data.
  if (!image) {
    BlockReader reader(*source);
    Status s = CheckHeader(reader, &piece.header);
    if (!s.ok) return s;
    piece.header_checked = true;
  }
  piece.offset = piece.header.data_found ? piece.header.data_offset : 0;
  piece.length = size - piece.offset;
  if (piece.header.data_found) {
    BlockReader reader(*source);
    piece.length = DataLength(reader, piece.header);
    if (!reader.status().ok) return reader.status();
  }
  // A file with a RIFF header is never swapped. A headerless file that shows the pattern in
  // neither order is read as little-endian.
  if (!piece.header.riff_found) {
    std::optional<bool> big;
    Status s = DetectByteOrder(*source, piece.offset, piece.length, &big);
    if (!s.ok) return s;
    piece.swapped = big.value_or(false);
  }
  sources_.push_back(std::move(source));
  AddPiece(std::move(piece));
  return Status::Ok();
}

Status DiscStream::AddCue(const std::string& path) {
  Status s;
  auto cue = FileSource::Open(path, &s);
  if (!cue) return s;
  if (cue->Size() > kMaxCueBytes) return Status::Error("'" + path + "' is too large for a CUE sheet");
  std::string text(static_cast<std::size_t>(cue->Size()), '\0');
  s = cue->ReadAt(0, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
  if (!s.ok) return s;
  std::vector<CueFile> files;
  s = ParseCueSheet(text, path, &files);
  if (!s.ok) return s;
  // Relative names in the sheet are resolved against the sheet's own folder.
  const fs::path dir = platform::PathOf(path).parent_path();
  for (const CueFile& f : files) {
    // One file of an unreadable type rejects the whole sheet.
    if (f.type == CueFileType::kOther) {
      return Status::Error("'" + path + "': the file '" + f.name + "' is of type " + f.type_text +
                           "; only BINARY, MOTOROLA and WAVE files are read");
    }
    const fs::path name = platform::PathOf(f.name);
    const std::string file = name.is_absolute() || dir.empty() ? f.name : platform::NameOf(dir / name);
    auto source = FileSource::Open(file, &s);
    if (!source) return Status::Error(s.message + " (named in '" + path + "')");
    std::uint64_t begin = 0;
    std::uint64_t size = source->Size();  // the end of the sample data
    HeaderCheck header;
    if (f.type == CueFileType::kWave) {
      BlockReader reader(*source);
      s = CheckHeader(reader, &header);
      if (!s.ok) return s;
      if (header.data_found) {
        begin = header.data_offset;
        size = begin + DataLength(reader, header);
        if (!reader.status().ok) return reader.status();
      }
    }
    // MOTOROLA starts out swapped. Detection below can override it in either direction, but only
    // when it finds the pattern.
    bool swapped = f.type == CueFileType::kMotorola;
    if (!header.riff_found) {
      // The sheet's word for the byte order is trusted unless the records
      // say otherwise.
      std::optional<bool> big;
      s = DetectByteOrder(*source, begin, size - begin, &big);
      if (!s.ok) return s;
      if (big) swapped = *big;
    }
    ByteSource* raw = source.get();
    sources_.push_back(std::move(source));
    // A file with no TRACK lines still gives one piece covering all of its sample data.
    const std::size_t tracks = std::max<std::size_t>(f.tracks.size(), 1);
    for (std::size_t t = 0; t < tracks; ++t) {
      StreamPiece piece;
      piece.source = raw;
      piece.swapped = swapped;
      piece.name = file;
      if (!f.tracks.empty()) {
        char label[32];
        std::snprintf(label, sizeof label, ", track %02d", f.tracks[t].number);
        piece.name += label;
      }
      // Track 1 of a file starts at the file's start, pregap and all.
      auto at = [&](std::size_t k) {
        // Starts are clamped to the data's end. For example, with begin 0, sector 4,574 lies at
        // 4,574 x 2,352 = 10,758,048 bytes.
        return std::min(size, begin + f.tracks[k].start_sector * track::kSectorBytes);
      };
      const std::uint64_t from = t == 0 ? begin : at(t);
      // The last track runs to the data's end. max() keeps the length from going below zero when a
      // later track is listed with an earlier start.
      const std::uint64_t to = t + 1 < f.tracks.size() ? std::max(from, at(t + 1)) : size;
      piece.offset = from;
      piece.length = to - from;
      AddPiece(std::move(piece));
    }
  }
  return Status::Ok();
}

Status DiscStream::AddInput(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".cue") return AddCue(path);
  Status s;
  auto source = FileSource::Open(path, &s);
  if (!source) return s;
  // Only .bin, .img and .raw are taken as headerless images; every other extension goes through
  // the WAV header check.
  return AddTrackFile(std::move(source), ext == ".bin" || ext == ".img" || ext == ".raw");
}

bool DiscStream::Open(const std::vector<std::string>& paths, std::vector<std::string>* problems) {
  for (const std::string& p : paths) {
    Status s = AddInput(p);
    if (!s.ok) problems->push_back(s.message);
  }
  // The stream takes an input's path as its name only when there is exactly one input; otherwise
  // it keeps "the tracks".
  if (paths.size() == 1) name_ = paths.front();
  return !sources_.empty();
}

Status DiscStream::Open(std::vector<std::unique_ptr<ByteSource>> sources) {
  for (auto& source : sources) {
    // Unlike the path form, this stops at the first source that fails.
    Status s = AddTrackFile(std::move(source), false);
    if (!s.ok) return s;
  }
  return Status::Ok();
}

std::size_t DiscStream::PieceAt(std::uint64_t at) const {
  // Finds the first piece starting after `at` and steps back one. A zero-length piece shares its
  // start with the next piece, so it is passed over.
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                             [](std::uint64_t v, const StreamPiece& p) { return v < p.start; });
  return it == pieces_.begin() ? 0 : static_cast<std::size_t>(it - pieces_.begin()) - 1;
}

std::uint64_t DiscStream::FileOffset(std::uint64_t at) const {
  const StreamPiece& p = pieces_[PieceAt(at)];
  return p.offset + (at - p.start);
}

Status DiscStream::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  // Written as a subtraction so that offset + size cannot overflow.
  if (offset > size_ || out.size() > size_ - offset) {
    return Status::Error("reading past the end of " + name_);
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const StreamPiece& p = pieces_[PieceAt(offset + done)];
    const std::uint64_t within = offset + done - p.start;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - done, p.length - within));
    if (!p.swapped) {
      Status s = p.source->ReadAt(p.offset + within, out.subspan(done, n));
      if (!s.ok) return s;
    } else {
      // Whole byte pairs around the range, swapped, then the range.
      const std::uint64_t a = within & ~std::uint64_t{1};
      // Rounds the range out to whole pairs, clamped to the piece. For example, within 5 and n 4
      // read bytes [4, 10), swap them, and copy from index 1. A final odd byte has no partner and
      // is left as it is.
      const std::uint64_t b = std::min(p.length, (within + n + 1) & ~std::uint64_t{1});
      // scratch_ is reused across calls, so reading swapped data changes the stream's own state.
      scratch_.resize(static_cast<std::size_t>(b - a));
      Status s = p.source->ReadAt(p.offset + a, scratch_);
      if (!s.ok) return s;
      for (std::size_t i = 0; i + 1 < scratch_.size(); i += 2) std::swap(scratch_[i], scratch_[i + 1]);
      std::memcpy(out.data() + done, scratch_.data() + (within - a), n);
    }
    done += n;
  }
  return Status::Ok();
}

}  // namespace disc
