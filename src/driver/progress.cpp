/*
 * Writes one progress line per frame, ended by '\r', and flushes only once the interval has
 * passed; after a failed flush or a stream error it writes nothing more.
 */
#include "driver/progress.h"

namespace driver {

ProgressPrinter::ProgressPrinter(std::FILE* out, std::chrono::milliseconds interval)
    : out_(out), interval_(interval), last_flush_(std::chrono::steady_clock::now()) {}

void ProgressPrinter::Frame(std::int32_t i, std::int32_t count) {
  if (failed_) return;
  // i is widened before adding 1, so i = INT32_MAX does not overflow.
  std::fprintf(out_, "writing frame: %lld Of %ld Frames\r", static_cast<long long>(i) + 1,
               static_cast<long>(count));
  const auto now = std::chrono::steady_clock::now();
  if (now - last_flush_ >= interval_) {
    failed_ = std::fflush(out_) != 0 || std::ferror(out_) != 0;
    last_flush_ = now;
  }
}

}  // namespace driver
