// The tracks of one movie, in order, with frames numbered across them.
//
// A record carries no frame number: frame n is the n-th record found
// counting through the tracks in the order given. TrackSet joins the
// inputs into one stream (DiscStream: track files, CUE sheets with their
// images, raw images), scans it once (ScanDisc), keeps the files open, and
// reads any frame's record on demand. A record cut by a read offset at the
// very start of the stream still counts as frame 0, its missing bytes zero.
#ifndef KESTRIX_INSPECT_TRACK_SET_H_
#define KESTRIX_INSPECT_TRACK_SET_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "inspect/disc_names.h"

namespace inspect {

class TrackSet {
 public:
  // Opens the inputs and scans them; fails on the first that cannot be read.
  Status Open(const std::vector<std::string>& paths);
  // Takes already-open track files (tests).
  Status Open(std::vector<std::unique_ptr<ByteSource>> sources);

  std::uint64_t frame_count() const { return disc_.scan.records.size(); }
  const DiscStream& stream() const { return *stream_; }
  const DiscScan& disc() const { return disc_; }

  // The record of frame n (n < frame_count()).
  Status ReadFrame(std::uint64_t n, track::RecordBytes* out);
  const RecordInfo& FrameInfo(std::uint64_t n) const;

 private:
  Status Scan();

  std::unique_ptr<DiscStream> stream_ = std::make_unique<DiscStream>();
  DiscScan disc_;
};

}  // namespace inspect

#endif  // KESTRIX_INSPECT_TRACK_SET_H_
