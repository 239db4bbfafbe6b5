// Fuzz entry for the converting path: an arbitrary byte string opened as a
// movie to convert, the way the program converts one: OpenConverted (FFmpeg
// probing, opening and starting the decoding threads), the report and the
// conversion line, then every frame's picture and sound in order up to a
// cap, one request for an earlier frame (which must answer nothing), and the
// close.
//
// The options come from the input's last byte (which stays part of the
// movie): the fit, the sound format, whether a movie without sound gets
// silence, and whether the sound is levelled, black bars are cut and
// interlaced pictures are shown a field at a time, so the fuzzer reaches
// every picture and sound path.
//
// The bytes are handed to the converter as a memory-backed file, so FFmpeg's
// own reading and seeking is exercised. Each picture is checked against the
// contract (a 432 x 160, 24-bit bitmap, every byte readable) and a breach
// aborts, which the fuzzer reports as a finding. The report goes to standard
// output (run the fuzzer with -close_fd_mask=1 to silence it).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/converted_movie.h"
#include "track/frame_record.h"
#include "track/frame_source.h"

namespace {

// Enough frames to cross several seconds of a movie (and the decoding
// threads' queues) while keeping one input fast.
constexpr std::int32_t kMostFrames = 200;

constexpr std::int32_t kWidth = 432;
constexpr std::int32_t kHeight = 160;
constexpr std::size_t kHeaderBytes = 40;

std::int32_t ReadInt32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | p[k];
  return static_cast<std::int32_t>(v);
}

// Aborts unless `picture` is the packed bitmap the contract promises; reads
// every byte of it, so that a short buffer trips the address sanitizer.
unsigned CheckPicture(const void* picture) {
  const auto* p = static_cast<const std::uint8_t*>(picture);
  const std::int32_t header = ReadInt32(p);
  const std::int32_t width = ReadInt32(p + 4);
  const std::int32_t height = ReadInt32(p + 8);
  const int bits = p[14] | p[15] << 8;
  if (header != static_cast<std::int32_t>(kHeaderBytes) || width != kWidth || height != kHeight || bits != 24) {
    std::fprintf(stderr, "picture breaks the contract: header %d, %d x %d, %d bits\n", header, width, height, bits);
    std::abort();
  }
  unsigned sum = 0;
  const std::uint8_t* pixels = p + kHeaderBytes;
  for (std::size_t k = 0; k < static_cast<std::size_t>(kWidth) * kHeight * 3; ++k) sum += pixels[k];
  return sum;
}

convert::Options OptionsFrom(const std::uint8_t* data, std::size_t size) {
  convert::Options options;
  if (size == 0) return options;
  const unsigned b = data[size - 1];
  options.fit = static_cast<convert::Fit>(b % 3);
  options.sound = (b / 3) % 2 ? convert::SoundFormat::kS16Mono : convert::SoundFormat::kU8Stereo;
  options.silence = (b / 6) % 2 != 0;
  // The picture and sound steps, on unless a bit says off.
  options.level = (b / 12) % 2 == 0;
  options.cut_bars = (b / 24) % 2 == 0;
  options.deinterlace = (b / 48) % 2 == 0;
  return options;
}

void ConvertMovie(const std::string& path, const convert::Options& options) {
  convert::ConvertedMovie movie;
  if (convert::OpenConverted(movie, path, options)) {
    convert::PrintReport(movie, path);
    const std::string line = convert::ConversionLine(movie);
    std::printf("%s\n", line.c_str());
    track::FrameSource source = convert::AsFrameSource(movie);
    track::SoundBlock block{};
    const std::int32_t frames = std::min(convert::FrameCount(movie), kMostFrames);
    unsigned sum = 0;
    for (std::int32_t i = 0; i < frames; ++i) {
      if (const void* picture = source.picture(source.context, i)) sum += CheckPicture(picture);
      if (source.sound(source.context, i, block)) sum += block[0] + block[block.size() - 1];
    }
    // An earlier frame, once the source has moved past it, gives nothing.
    if (frames > 1 && source.picture(source.context, 0) != nullptr) {
      std::fprintf(stderr, "frame 0 answered a picture after frame %d\n", frames - 1);
      std::abort();
    }
    std::printf("%u\n", sum);  // keeps the reads
  }
  convert::CloseConverted(movie);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("kestrix-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ConvertMovie("/proc/self/fd/" + std::to_string(fd), OptionsFrom(data, size));
  close(fd);
  return 0;
}
