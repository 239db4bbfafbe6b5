#include "disc/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace disc {

// Implements the memory source's bounded read and the block reader's window, which Get() and
// Find() refill from the source whenever the bytes they need lie outside it.
Status MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    return Status::Error("'" + name_ + "': read past the end");
  }
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return Status::Ok();
}

BlockReader::BlockReader(ByteSource& source, std::size_t block)
    : source_(source), block_(std::max<std::size_t>(block, kMinBlock)),
      buffer_(new std::uint8_t[block_]) {}

bool BlockReader::Fill(std::uint64_t offset) {
  std::uint64_t size = source_.Size();
  // Callers pass an offset within the source, so the read is the block or the source's rest,
  // whichever is shorter.
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block_, size - offset));
  start_ = offset;
  // filled_ is zeroed before reading, so a failed read leaves an empty window that the next call
  // refills.
  filled_ = 0;
  Status s = source_.ReadAt(offset, {buffer_.get(), n});
  if (!s.ok) {
    status_ = s;
    return false;
  }
  filled_ = n;
  return true;
}

const std::uint8_t* BlockReader::Get(std::uint64_t offset, std::size_t length) {
  std::uint64_t size = source_.Size();
  // A refill starts at `offset`, so any in-bounds range up to half the window fits in it.
  if (length > block_ / 2 || offset > size || length > size - offset) return nullptr;
  if (offset < start_ || offset + length > start_ + filled_) {
    if (!Fill(offset)) return nullptr;
  }
  return buffer_.get() + (offset - start_);
}

std::uint64_t BlockReader::Find(std::span<const std::uint8_t> pattern, std::uint64_t from,
                                std::uint64_t to) {
  to = std::min(to, source_.Size());
  const std::size_t m = pattern.size();
  if (m == 0 || m > block_ / 2) return to;
  while (from < to && to - from >= m) {
    if (from < start_ || from + m > start_ + filled_) {
      if (!Fill(from)) return to;
    }
    // The window is searched only up to `to` or its own end; a miss before `to` steps on to a new
    // window starting m-1 bytes back, e.g. m=4 and end 4096 resume at 4093.
    std::uint64_t end = std::min<std::uint64_t>(to, start_ + filled_);
    const std::uint8_t* base = buffer_.get() + (from - start_);
    std::size_t len = static_cast<std::size_t>(end - from);
    const std::uint8_t* hit = FindBytes({base, len}, pattern);
    if (hit) return from + static_cast<std::uint64_t>(hit - base);
    if (end >= to) break;
    from = end - (m - 1);  // a match may straddle the window's end
  }
  return to;
}

}  // namespace disc
