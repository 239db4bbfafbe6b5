/*
 * An output is first written to a temporary file beside its path and only takes the real name when
 * Commit renames it. Calls go in the order Open, then any Write and WriteAt, then Commit. After
 * any error, failed_ makes every later call refuse. The destructor removes a temporary that was
 * never committed. CheckOutputName refuses an output path that is one of the inputs or that holds
 * a track.
 */
#include "inspect/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "track/frame_record.h"
#include "track/track_file.h"

namespace inspect {

// Before Commit succeeds, temp_ still names the temporary, so it is removed and path_ is left as
// it was. A successful Commit clears temp_, so the renamed file stays.
OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

// errno is read here, so this must be called right after the call that failed.
Status OutputFile::Fail(const char* what) {
  failed_ = true;
  return Status::Error(std::string("cannot ") + what + " '" + path_ + "': " + std::strerror(errno));
}

// sizeof suffix includes the terminating NUL that mkstemp needs. mkstemp replaces the X's in
// place, for example turning "out.png" into "out.png.partial-" plus six characters.
Status OutputFile::Open() {
  std::vector<char> name(path_.begin(), path_.end());
  const char suffix[] = ".partial-XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  int fd = ::mkstemp(name.data());
  if (fd < 0) return Fail("write");
  temp_ = name.data();
  // mkstemp makes the file 0600; give it the usual mode for a new file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  // temp_ is already set, so the destructor unlinks the temporary after this failure.
  if (!file_) {
    ::close(fd);
    return Fail("write");
  }
  return Status::Ok();
}

// An empty span succeeds without calling fwrite. position_ counts every byte appended.
Status OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (failed_ || !file_) return Status::Error("cannot write '" + path_ + "'");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    return Fail("write");
  }
  position_ += bytes.size();
  return Status::Ok();
}

// This overwrites bytes at offset, then seeks back to the end so the next Write still appends.
// position_ is not changed.
Status OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (failed_ || !file_) return Status::Error("cannot write '" + path_ + "'");
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return Fail("write");
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return Fail("write");
  if (::fseeko(file_, 0, SEEK_END) != 0) return Fail("write");
  return Status::Ok();
}

// file_ is cleared before fclose so the destructor cannot close the stream twice. ferror catches
// errors from earlier buffered writes. If rename fails, temp_ is kept, so the destructor removes
// the temporary.
Status OutputFile::Commit() {
  if (failed_ || !file_) return Status::Error("cannot write '" + path_ + "'");
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::ferror(f) || std::fclose(f) != 0) {
    failed_ = true;
    return Fail("write");
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return Fail("write");
  temp_.clear();
  return Status::Ok();
}

namespace {

// Whether the file at `path` is a track as kestrix writes it: a RIFF WAVE
// file whose first record starts after the header and lead-in.
bool IsTrack(const std::string& path) {
  // A file that cannot be opened, or is shorter than the bytes read, is not a track. Otherwise it
  // must have "RIFF" at 0, "WAVE" at 8 and kLeadBlock starting at kFirstRecordOffset.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::array<std::uint8_t, track::kFirstRecordOffset + 9> start;
  const bool whole = std::fread(start.data(), 1, start.size(), f) == start.size();
  std::fclose(f);
  return whole && std::memcmp(start.data(), "RIFF", 4) == 0 &&
         std::memcmp(start.data() + 8, "WAVE", 4) == 0 &&
         std::equal(track::kLeadBlock.begin(), track::kLeadBlock.end(),
                    start.begin() + track::kFirstRecordOffset);
}

}  // namespace

// The error_code overloads keep filesystem errors from throwing. If exists fails, the output is
// treated as absent and accepted. equivalent catches the same file reached under another name.
Status CheckOutputName(const std::string& output, const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::exists(output, error)) return Status::Ok();
  for (const std::string& input : inputs) {
    if (fs::equivalent(output, input, error)) {
      return Status::Error("the output '" + output + "' is also read as '" + input +
                           "'; writing it would destroy what is read (nothing written)");
    }
  }
  if (IsTrack(output)) {
    return Status::Error("the output '" + output + "' is a track; give another name after -o " +
                         "(nothing written)");
  }
  return Status::Ok();
}

}  // namespace inspect
