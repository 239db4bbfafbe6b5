/*
 * Writes an output through a temporary file beside the target and moves it into place only on
 * Commit, using the platform calls of output_file_system.h to create, seek and move it. The object
 * owns both the open stream and the temporary name. Open fills them in, Write and WriteAt go
 * through the stream, and Commit closes and renames. Whatever is still held when the object goes
 * is closed and deleted. After any failed step, failed_ makes every later Write, WriteAt and
 * Commit return an error.
 */
#include "disc/output_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "disc/output_file_system.h"
#include "platform/file_names.h"
#include "track/frame_record.h"
#include "track/track_file.h"

namespace disc {

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  // temp_ is cleared only after a successful rename, so a committed file stays and any other
  // temporary file is deleted, including one left by a failed Open or rename.
  if (!temp_.empty()) platform::RemoveFile(temp_);
}

Status OutputFile::Fail(const char* what) {
  failed_ = true;
  // strerror reads errno, so Fail must be called straight after the call that failed, before
  // anything else can change errno.
  return Status::Error(std::string("cannot ") + what + " '" + path_ + "': " + std::strerror(errno));
}

Status OutputFile::Open() {
  file_ = CreateFileBeside(path_, &temp_);
  if (!file_) return Fail("write");
  return Status::Ok();
}

Status OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (failed_ || !file_) return Status::Error("cannot write '" + path_ + "'");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    return Fail("write");
  }
  // position_ counts appended bytes only; WriteAt overwrites earlier bytes and leaves it
  // unchanged.
  position_ += bytes.size();
  return Status::Ok();
}

Status OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (failed_ || !file_) return Status::Error("cannot write '" + path_ + "'");
  if (!SeekFile(file_, offset)) return Fail("write");
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return Fail("write");
  // Seeking back to the end makes a later Write append after the last byte rather than continue
  // from `offset`.
  if (!SeekFile(file_, kEnd)) return Fail("write");
  return Status::Ok();
}

Status OutputFile::Commit() {
  if (failed_ || !file_) return Status::Error("cannot write '" + path_ + "'");
  std::FILE* f = file_;
  // file_ is cleared before closing so that the destructor never closes the stream a second time,
  // even when fclose fails.
  file_ = nullptr;
  if (std::ferror(f) || std::fclose(f) != 0) {
    failed_ = true;
    return Fail("write");
  }
  if (!MoveOver(temp_, path_)) return Fail("write");
  temp_.clear();
  return Status::Ok();
}

namespace {

// Whether the file at `path` is a track as kestrix writes it: a RIFF WAVE
// file whose first record starts after the header and lead-in.
bool IsTrack(const std::string& path) {
  std::FILE* f = platform::OpenFile(path, "rb");
  if (!f) return false;
  // A file shorter than this many bytes cannot hold the header and lead block, so the short read
  // makes it not a track.
  std::array<std::uint8_t, track::kFirstRecordOffset + 9> start;
  const bool whole = std::fread(start.data(), 1, start.size(), f) == start.size();
  std::fclose(f);
  return whole && std::memcmp(start.data(), "RIFF", 4) == 0 &&
         std::memcmp(start.data() + 8, "WAVE", 4) == 0 &&
         std::equal(track::kLeadBlock.begin(), track::kLeadBlock.end(),
                    start.begin() + track::kFirstRecordOffset);
}

}  // namespace

Status CheckOutputName(const std::string& output, const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path output_path = platform::PathOf(output);
  // An output that does not exist yet cannot destroy anything, so no check is needed; an error
  // while checking also counts as absent.
  if (!fs::exists(output_path, error)) return Status::Ok();
  for (const std::string& input : inputs) {
    // equivalent compares the files themselves, so another path or a link to an input is caught;
    // with the error_code form, an input that cannot be resolved simply does not match.
    if (fs::equivalent(output_path, platform::PathOf(input), error)) {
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

}  // namespace disc
