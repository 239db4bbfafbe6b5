// The inputs of one movie joined into one stream of sample data.
//
// A disc plays its tracks as one unbroken stream, and a ripping drive's
// read offset moves every ripped track's bytes by the same amount, so
// records cross the boundaries between ripped files. DiscStream joins the
// sample data of all inputs, in order, into one ByteSource so that the
// scanner finds such records whole. It takes:
//   - track files: WAV (the data chunk), or raw CD audio without a header;
//   - CUE sheets (.cue) with their images: BINARY (16-bit samples little-
//     endian) or MOTOROLA (big-endian) files, one for the disc or one per
//     track, or WAVE files; each TRACK becomes a piece from its INDEX 01;
//   - raw images (.bin) alone.
// Raw data whose byte order nothing states is read in the order in which
// the records' sync pattern appears. Big-endian data is served swapped, so
// the stream is always little-endian.
//
// Contract: the stream owns the files it opens; pieces are in stream order
// and cover it without overlap. Size() is fixed once opened.
#ifndef KESTRIX_DISC_DISC_STREAM_H_
#define KESTRIX_DISC_DISC_STREAM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disc/byte_source.h"
#include "disc/track_scan.h"

namespace disc {

struct StreamPiece {
  std::string name;              // the file, and for an image the track: "rip.bin, track 02"
  ByteSource* source = nullptr;  // owned by the stream
  std::uint64_t offset = 0;      // where its sample data starts in the source
  std::uint64_t length = 0;      // bytes of sample data
  std::uint64_t start = 0;       // where it starts in the stream
  bool swapped = false;          // big-endian samples, served with each byte pair swapped
  bool header_checked = false;   // a track file: `header` tells what its header says
  HeaderCheck header;
};

class DiscStream final : public ByteSource {
 public:
  // Opens every input. An input that cannot be read is reported in
  // `problems` (one message each) and left out; the result is false only
  // when nothing could be opened.
  bool Open(const std::vector<std::string>& paths, std::vector<std::string>* problems);
  // Takes already-open track files (tests).
  Status Open(std::vector<std::unique_ptr<ByteSource>> sources);

  std::uint64_t Size() const override { return size_; }
  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;
  const std::string& Name() const override { return name_; }

  const std::vector<StreamPiece>& pieces() const { return pieces_; }
  // The piece holding stream byte `at` (< Size()).
  std::size_t PieceAt(std::uint64_t at) const;
  // Position in its source file of stream byte `at`.
  std::uint64_t FileOffset(std::uint64_t at) const;

 private:
  Status AddInput(const std::string& path);
  Status AddCue(const std::string& path);
  Status AddTrackFile(std::unique_ptr<ByteSource> source, bool image);
  void AddPiece(StreamPiece piece);

  std::vector<std::unique_ptr<ByteSource>> sources_;
  std::vector<StreamPiece> pieces_;
  std::uint64_t size_ = 0;
  std::string name_ = "the tracks";
  std::vector<std::uint8_t> scratch_;
};

// The byte order of raw CD audio in [offset, offset + length) of `source`,
// from the records' sync pattern: *big is set to whether it first appears
// byte-swapped, and left alone when it appears in neither order within
// the first 64 MiB.
Status DetectByteOrder(ByteSource& source, std::uint64_t offset, std::uint64_t length,
                       std::optional<bool>* big);

}  // namespace disc

#endif  // KESTRIX_DISC_DISC_STREAM_H_
