/*
 * Parses an AVI file's RIFF structure into a Movie. Run checks the 12-byte RIFF 'AVI ' head and
 * walks the top-level parts: the first must be 'AVI ' and later ones 'AVIX'. ParsePart collects
 * the header list, every movi list and the first part's idx1, and ParseHdrl passes each strl to
 * ParseStrl and each odml list to ParseOdml. Run then builds the indexes, trying OpenDML, then
 * idx1, then a scan. DataChunkStream maps a data chunk id to its stream number.
 */
#include "avi/avi_parser.h"

#include <algorithm>
#include <array>

#include "avi/avi_parse.h"

namespace avi {
namespace parse {

ParseResult Parser::Run() {
  // The Movie is reset first, so nothing from an earlier parse survives, even when a check below
  // returns early.
  movie_ = Movie{};
  std::array<std::uint8_t, 12> head{};
  if (file_.size() < head.size()) return {ParseStatus::kNotRiff, "the file is too short to be an AVI file"};
  if (!file_.ReadAt(0, head)) return {ParseStatus::kReadError, "the file could not be read"};
  if (Le32(head, 0) != kRiffId) return {ParseStatus::kNotRiff, "the file is not a RIFF file"};
  if (Le32(head, 8) != kFormAvi) {
    return {ParseStatus::kNotAvi,
            "the file is a RIFF '" + FourCcText(Le32(head, 8)) + "' file, not an AVI file"};
  }

  ChunkWalker top(file_, 0, file_.size());
  Chunk c;
  bool first = true;
  // kMaxRiffParts bounds how many parts are read; chunks between parts that are not AVIX are
  // stepped over.
  while (movie_.riff_parts < kMaxRiffParts && top.Next(&c)) {
    if (c.id == kRiffId && c.is_list() &&
        ((first && c.list_type == kFormAvi) || (!first && c.list_type == kFormAvix))) {
      // A part running past the file's end marks the movie truncated, which later keeps idx1 from
      // being used.
      if (!c.complete()) movie_.truncated = true;
      ParsePart(c, first);
      ++movie_.riff_parts;
      first = false;
    } else if (first) {
      break;  // cannot happen: the first chunk was checked above
    }
  }

  if (!have_hdrl_ || !have_avih_) return {ParseStatus::kNoHeaders, "the file has no AVI main header (hdrl/avih)"};
  bool any_stream = std::any_of(movie_.streams.begin(), movie_.streams.end(),
                                [](const Stream& s) { return s.header.type != 0; });
  if (!any_stream) return {ParseStatus::kNoStreams, "the file declares no streams"};

  bool built = false;
  bool any_indx = std::any_of(movie_.streams.begin(), movie_.streams.end(),
                              [](const Stream& s) { return !s.super_index.empty(); });
  if (any_indx) {
    built = BuildFromOpenDml();
    if (!built) {
      movie_.index_note = "the OpenDML index is damaged or incomplete";
      // Both the partial entries and the budget are cleared, so idx1 or the scan start from
      // nothing.
      ClearIndexes();
    }
  }
  // idx1 offsets reach only into the first part, so idx1 is used only when the file is whole and
  // has one movi list.
  if (!built && have_idx1_) {
    if (movie_.truncated) {
      movie_.index_note = "the file is truncated";
    } else if (movi_.size() > 1) {
      movie_.index_note = "idx1 covers only the first RIFF part";
    } else {
      built = BuildFromIdx1();
      if (!built) {
        movie_.index_note = "the idx1 index is damaged";
        ClearIndexes();
      }
    }
  }
  // The scan is the last resort and has no failure.
  if (!built) BuildFromScan();

  for (Stream& s : movie_.streams) {
    StreamIndex& ix = s.index;
    ix.has_key_frame_flags = std::any_of(ix.chunks.begin(), ix.chunks.end(),
                                         [](const ChunkEntry& e) { return e.key_frame; });
    // A scan adds every entry without a key flag, so a scanned stream ends with every chunk a key
    // frame.
    if (!ix.has_key_frame_flags) {
      for (ChunkEntry& e : ix.chunks) e.key_frame = true;
    }
  }
  return {};
}

void Parser::ParsePart(const Chunk& riff, bool first) {
  ChunkWalker walk(file_, riff.children_begin(), riff.children_end());
  Chunk c;
  while (walk.Next(&c)) {
    if (c.id == kListId && c.is_list()) {
      // Only the first hdrl in the first part is read; any later one is ignored.
      if (c.list_type == kHdrl && first && !have_hdrl_) {
        have_hdrl_ = true;
        ParseHdrl(c);
      } else if (c.list_type == kMovi) {
        if (!c.complete()) movie_.truncated = true;
        // Every movi list from every part is kept in file order, for the scan to walk.
        movi_.push_back({c.data(), c.children_begin(), c.children_end()});
      }
    } else if (c.id == kIdx1 && first && !have_idx1_) {
      have_idx1_ = true;
      idx1_ = c;
    }
  }
}

void Parser::ParseHdrl(const Chunk& hdrl) {
  ChunkWalker walk(file_, hdrl.children_begin(), hdrl.children_end());
  Chunk c;
  while (walk.Next(&c)) {
    // A chunk cut short ends the walk, as nothing after it is known.
    if (!c.complete()) break;
    if (c.id == kAvih && c.size >= kAvihMinSize && !have_avih_) {
      std::vector<std::uint8_t> b;
      // A failed read leaves have_avih_ false, so a later avih may still be taken.
      if (!ReadChunkData(c, kAvihMinSize, &b)) continue;
      MainHeader& m = movie_.main;
      m.micro_sec_per_frame = Le32(b, 0);
      m.max_bytes_per_sec = Le32(b, 4);
      m.padding_granularity = Le32(b, 8);
      m.flags = Le32(b, 12);
      m.total_frames = Le32(b, 16);
      m.initial_frames = Le32(b, 20);
      m.streams = Le32(b, 24);
      m.suggested_buffer_size = Le32(b, 28);
      m.width = Le32(b, 32);
      m.height = Le32(b, 36);
      have_avih_ = true;
    } else if (c.id == kListId && c.is_list() && c.list_type == kStrl) {
      // Strl lists past kMaxStreams are ignored.
      if (movie_.streams.size() < kMaxStreams) ParseStrl(c);
    } else if (c.id == kListId && c.is_list() && c.list_type == kOdml) {
      ParseOdml(c);
    }
  }
}

void Parser::ParseStrl(const Chunk& strl) {
  Stream s;
  bool have_strh = false, have_strf = false, have_strn = false, have_indx = false;
  ChunkWalker walk(file_, strl.children_begin(), strl.children_end());
  Chunk c;
  while (walk.Next(&c)) {
    if (!c.complete()) break;
    if (c.id == kStrh && c.size >= kStrhMinSize && !have_strh) {
      std::vector<std::uint8_t> b;
      if (!ReadChunkData(c, kStrhFullSize, &b)) continue;
      StreamHeader& h = s.header;
      h.type = Le32(b, 0);
      h.handler = Le32(b, 4);
      h.flags = Le32(b, 8);
      h.priority = Le16(b, 12);
      h.language = Le16(b, 14);
      h.initial_frames = Le32(b, 16);
      h.scale = Le32(b, 20);
      h.rate = Le32(b, 24);
      h.start = Le32(b, 28);
      h.length = Le32(b, 32);
      h.suggested_buffer_size = Le32(b, 36);
      h.quality = Le32(b, 40);
      h.sample_size = Le32(b, 44);
      // The four frame fields are read only from a full 56-byte strh; a 48-byte one leaves them as
      // they were.
      if (b.size() >= kStrhFullSize) {
        for (int i = 0; i < 4; ++i) h.frame[i] = static_cast<std::int16_t>(Le16(b, 48 + 2 * i));
      }
      have_strh = true;
    } else if (c.id == kStrf && !have_strf) {
      have_strf = ReadChunkData(c, kMaxFormatBytes, &s.format);
      if (!have_strf) s.format.clear();
    } else if (c.id == kStrn && !have_strn) {
      std::vector<std::uint8_t> b;
      if (ReadChunkData(c, kMaxNameBytes, &b)) {
        // The name ends at its first NUL, or at 256 bytes when there is none.
        auto nul = std::find(b.begin(), b.end(), 0);
        s.name.assign(b.begin(), nul);
        have_strn = true;
      }
    } else if (c.id == kIndx && !have_indx && c.size >= kOdmlHeaderSize &&
               c.size <= kMaxSuperIndexBytes) {
      have_indx = ReadChunkData(c, kMaxSuperIndexBytes, &s.super_index);
      if (!have_indx) s.super_index.clear();
    }
  }
  // Kept even without strh, so that stream numbers follow strl order.
  movie_.streams.push_back(std::move(s));
}

void Parser::ParseOdml(const Chunk& odml) {
  ChunkWalker walk(file_, odml.children_begin(), odml.children_end());
  Chunk c;
  while (walk.Next(&c)) {
    // The loop never checks has_dmlh, so each later valid dmlh overwrites the total frames.
    if (c.id == kDmlh && c.complete() && c.size >= 4) {
      std::vector<std::uint8_t> b;
      if (ReadChunkData(c, 4, &b)) {
        movie_.has_dmlh = true;
        movie_.dmlh_total_frames = Le32(b, 0);
      }
    }
  }
}

}  // namespace parse

int DataChunkStream(std::uint32_t id) {
  // The id is little-endian, so byte 0 is its first character: for '01wb', a is '0', b is '1', t0
  // is 'w' and t1 is 'b', giving stream 1.
  const std::uint8_t a = id & 0xFF, b = (id >> 8) & 0xFF;
  const std::uint8_t t0 = (id >> 16) & 0xFF, t1 = (id >> 24) & 0xFF;
  if (!parse::IsDigit(a) || !parse::IsDigit(b)) return -1;
  // Only dc, db and wb are data; '00pc' or 'ix00' give -1.
  const bool data = (t0 == 'd' && (t1 == 'c' || t1 == 'b')) || (t0 == 'w' && t1 == 'b');
  if (!data) return -1;
  return (a - '0') * 10 + (b - '0');
}

ParseResult ParseAvi(const FileReader& file, Movie* movie) {
  // The parser lives for one call only, so its flags and budget never carry over between files.
  parse::Parser p(file, movie);
  return p.Run();
}

}  // namespace avi
