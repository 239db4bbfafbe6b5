/*
 * Both Open overloads build a fresh DiscStream, open it, and on success run ScanDisc once; the
 * resulting record list numbers the frames. ReadFrame checks n against that list before reading
 * the record back from the stream.
 */
#include "inspect/track_set.h"

namespace inspect {

Status TrackSet::Open(const std::vector<std::string>& paths) {
  stream_ = std::make_unique<DiscStream>();
  std::vector<std::string> problems;
  stream_->Open(paths, &problems);
  // Only the first reported problem is returned, and no scan is run.
  if (!problems.empty()) return Status::Error(problems.front());
  return Scan();
}

Status TrackSet::Open(std::vector<std::unique_ptr<ByteSource>> sources) {
  stream_ = std::make_unique<DiscStream>();
  Status s = stream_->Open(std::move(sources));
  return s.ok ? Scan() : s;
}

Status TrackSet::Scan() { return ScanDisc(*stream_, &disc_); }

const RecordInfo& TrackSet::FrameInfo(std::uint64_t n) const {
  return disc_.scan.records[static_cast<std::size_t>(n)];
}

Status TrackSet::ReadFrame(std::uint64_t n, track::RecordBytes* out) {
  if (n >= frame_count()) return Status::Error("no frame " + std::to_string(n));
  return ReadRecord(*stream_, disc_.scan.records[static_cast<std::size_t>(n)], out);
}

}  // namespace inspect
