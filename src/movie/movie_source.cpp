/*
 * Opens the input movie through the video-file library and hands out its frames. ProbeMovie takes
 * a quick look to sort a file into a MovieKind. OpenMovie fills a MovieSource with the file, its
 * first sound and picture streams and a frame getter, printing each format as it is read.
 * FetchPicture, FetchSound and AsFrameSource then read from that source until CloseMovie releases
 * it. Both the probe and the open strip quotes the same way and read formats through
 * ReadFormatHead, and failures become words in `problem` rather than printed text.
 */
#include "movie/movie_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/console_text.h"
#include "platform/file_names.h"

namespace movie {
namespace {

void CleanQuotes(char* name) {
  // Copying strlen(name) bytes from name + 1 moves the rest and its terminator. "\"a.avi\"" (7
  // chars) becomes "a.avi\"", then the check below drops the last quote. A lone "\"" becomes empty
  // and n is 0.
  if (name[0] == '"') std::memmove(name, name + 1, std::strlen(name));
  std::size_t n = std::strlen(name);
  if (n > 0 && name[n - 1] == '"') name[n - 1] = '\0';
}

// The library's "cannot open" says little; the C library can say why.
std::string OpenFailure(const char* name, HRESULT status) {
  std::string why = DescribeStatus(status);
  // Only for a plain open failure does a second attempt with the C library add anything. errno is
  // cleared first so a stale value is never reported. If fopen succeeds, or fails without setting
  // errno, the library's words stay.
  if (status == AVIERR_FILEOPEN) {
    errno = 0;
    if (std::FILE* f = platform::OpenFile(name, "rb")) {
      std::fclose(f);
    } else if (errno != 0) {
      why = std::strerror(errno);
    }
  }
  return "cannot open \"" + std::string(name) + "\": " + why;
}

// Reads the first `head_size` bytes of a stream's format into `head` (zeros
// past the format's end). The whole format is read, into a buffer of the size
// the library reports, since a library may refuse a buffer shorter than the
// format: a picture format followed by its palette or colour masks, a sound
// format followed by codec data.
HRESULT ReadFormatHead(PAVISTREAM stream, void* head, LONG head_size) {
  // A reported size above this 16 MiB bound, or below zero, is treated as a bad format rather than
  // allocated.
  constexpr LONG kLargestFormat = 1 << 24;
  LONG size = 0;
  HRESULT status = AVIStreamReadFormat(stream, AVIStreamStart(stream), nullptr, &size);
  if (status != 0) return status;
  if (size < 0 || size > kLargestFormat) return AVIERR_BADFORMAT;
  // The buffer is at least head_size bytes and zero-filled, so the memcpy below never reads past
  // it. A 14-byte format read for a 16-byte head leaves its last 2 bytes zero.
  std::vector<std::uint8_t> format(static_cast<std::size_t>(std::max(size, head_size)));
  size = static_cast<LONG>(format.size());
  status = AVIStreamReadFormat(stream, AVIStreamStart(stream), format.data(), &size);
  if (status != 0) return status;
  std::memcpy(head, format.data(), static_cast<std::size_t>(head_size));
  return 0;
}

constexpr DWORD kPreparedFramesPerSecond = 9;
constexpr DWORD kPreparedSampleRate = 8820;
constexpr WORD kWaveFormatPcm = 1;

bool IsPreparedSound(const PCMWAVEFORMAT& f) {
  // Both accepted layouts take 2 bytes per sample, and 8820 Hz over 9 frames a second gives the
  // 980 samples FetchSound reads per frame.
  return f.wf.wFormatTag == kWaveFormatPcm && f.wf.nSamplesPerSec == kPreparedSampleRate &&
         ((f.wf.nChannels == 2 && f.wBitsPerSample == 8) ||
          (f.wf.nChannels == 1 && f.wBitsPerSample == 16));
}

}  // namespace

std::string CleanMovieName(const char* name) {
  std::string clean(name);
  CleanQuotes(clean.data());
  // CleanQuotes shortened the text inside the buffer but not the string's size, which still counts
  // the removed quotes. For "\"x\"" the size of 3 becomes 1.
  clean.resize(std::strlen(clean.c_str()));
  return clean;
}

namespace {

MovieProbe ProbeStartedLibrary(const char* name) {
  MovieProbe probe;
  const std::string clean = CleanMovieName(name);
  PAVIFILE file = nullptr;
  // An openable file the library cannot read becomes kToConvert. A file fopen also cannot open
  // keeps the default kUnreadable, so OpenMovie gives the reason.
  if (OpenMovieFile(&file, clean.c_str()) != 0) {
    // A file that cannot be opened at all is reported by OpenMovie; one
    // that opens but is no movie the library reads may still be converted.
    std::FILE* f = platform::OpenFile(clean, "rb");
    if (f) {
      std::fclose(f);
      probe.kind = MovieKind::kToConvert;
    }
    return probe;
  }
  AVIFILEINFOA info;
  std::memset(&info, 0, sizeof info);
  AVIFileInfoA(file, &info, sizeof info);

  MovieKind& kind = probe.kind;
  PAVISTREAM sound = nullptr;
  PAVISTREAM picture = nullptr;
  PCMWAVEFORMAT sound_format;
  AVIFileGetStream(file, &sound, streamtypeAUDIO, 0);
  AVIFileGetStream(file, &picture, streamtypeVIDEO, 0);
  // With sound but no picture stream, or with an unreadable sound format, kind stays kUnreadable
  // and the channel and bit fields stay 0.
  if (!sound) {
    kind = MovieKind::kNoSound;
  } else if (picture && ReadFormatHead(sound, &sound_format, sizeof sound_format) == 0) {
    const bool prepared_rate =
        info.dwScale != 0 && info.dwRate == kPreparedFramesPerSecond * info.dwScale;
    kind = prepared_rate && IsPreparedSound(sound_format) ? MovieKind::kPrepared
                                                           : MovieKind::kToConvert;
    probe.sound_channels = sound_format.wf.nChannels;
    probe.sound_bits = sound_format.wBitsPerSample;
  }
  // Each stream obtained is released before the file, on every path past the open.
  if (sound) AVIStreamRelease(sound);
  if (picture) AVIStreamRelease(picture);
  AVIFileRelease(file);
  return probe;
}

}  // namespace

MovieProbe ProbeMovie(const char* name) {
  // The library is started for the look and stopped after it; the run
  // starts it again for its own use.
  AVIFileInit();
  MovieProbe probe = ProbeStartedLibrary(name);
  AVIFileExit();
  return probe;
}

std::string DescribeStatus(HRESULT status) {
  switch (status) {
    case AVIERR_FILEOPEN: return "the file cannot be opened";
    case AVIERR_FILEREAD: return "the file cannot be read";
    case AVIERR_BADFORMAT: return "it is not an AVI movie this program can read";
    case AVIERR_UNSUPPORTED: return "it uses a feature the video-file library does not support";
    case AVIERR_MEMORY: return "there is not enough memory";
    case AVIERR_NODATA: return "the stream holds no data there";
    case AVIERR_BUFFERTOOSMALL: return "the buffer is too small";
    default: return DescribeOtherStatus(status);
  }
}

bool OpenMovie(MovieSource& movie, char* name) {
  CleanQuotes(name);
  const std::string quoted = "\"" + std::string(name) + "\"";

  // `name` is already stripped in place, so the caller's buffer and the printed name both lack the
  // quotes.
  HRESULT status = OpenMovieFile(&movie.file, name);
  if (status != 0) {
    movie.file = nullptr;
    movie.problem = OpenFailure(name, status);
    return false;
  }

  AVIFILEINFOA info;
  std::memset(&info, 0, sizeof info);
  AVIFileInfoA(movie.file, &info, sizeof info);
  // The report is printed section by section as each stream is read, so a later failure leaves the
  // earlier sections on standard output. Streams already obtained stay in `movie` for CloseMovie.
  platform::PrintF(stdout, "InputFile: %s\n\n", name);

  AVIFileGetStream(movie.file, &movie.sound, streamtypeAUDIO, 0);
  if (!movie.sound) {
    movie.problem = quoted + " has no sound stream";
    return false;
  }
  PCMWAVEFORMAT sound_format;
  status = ReadFormatHead(movie.sound, &sound_format, sizeof sound_format);
  if (status != 0) {
    movie.problem = "cannot read the sound format of " + quoted + ": " + DescribeStatus(status);
    return false;
  }
  std::printf("Audio:\t BitsPerSample\t%u\n", unsigned{sound_format.wBitsPerSample});
  std::printf("      \t Channels\t%u\n", unsigned{sound_format.wf.nChannels});
  std::printf("      \t SampleRate\t%lu\n\n",
              static_cast<unsigned long>(sound_format.wf.nSamplesPerSec));

  AVIFileGetStream(movie.file, &movie.picture, streamtypeVIDEO, 0);
  if (!movie.picture) {
    movie.problem = quoted + " has no picture stream";
    return false;
  }
  BITMAPINFOHEADER& format = movie.picture_format;
  status = ReadFormatHead(movie.picture, &format, sizeof format);
  if (status != 0) {
    movie.problem = "cannot read the picture format of " + quoted + ": " + DescribeStatus(status);
    return false;
  }
  std::printf("Video:\t Rate\t%lu\n", static_cast<unsigned long>(info.dwRate));
  std::printf("      \t Width\t%ld\n", static_cast<long>(format.biWidth));
  std::printf("      \t Height\t%ld\n", static_cast<long>(format.biHeight));
  std::printf("      \t bitsPerPixel\t%u\n\n", unsigned{format.biBitCount});

  // A missing getter does not fail the open. `problem` explains it, and FetchPicture answers
  // nullptr for every frame.
  movie.getter = AVIStreamGetFrameOpen(movie.picture, nullptr);
  if (!movie.getter) {
    movie.problem = "no picture of " + quoted + " can be shown: " +
                    DescribeMissingGetter(movie.picture, format);
  }
  return true;
}

std::int32_t FrameCount(const MovieSource& movie) {
  return static_cast<std::int32_t>(AVIStreamLength(movie.picture));
}

const void* FetchPicture(MovieSource& movie, std::int32_t i) {
  if (!movie.getter) return nullptr;
  return AVIStreamGetFrame(movie.getter, i);
}

bool FetchSound(MovieSource& movie, std::int32_t i, track::SoundBlock& block) {
  // Past 2^31 samples the position cannot be asked for at all.
  const std::int64_t start = static_cast<std::int64_t>(i) * track::kSoundSamplesPerFrame;
  // Frame i starts at sample i × 980. A negative i, or one past about 2.19 million frames, gives a
  // start beyond LONG's range and is refused.
  if (start < 0 || start > INT32_MAX) return false;
  return AVIStreamRead(movie.sound, static_cast<LONG>(start), track::kSoundSamplesPerFrame, block.data(),
                       static_cast<LONG>(block.size()), nullptr, nullptr) == 0;
}

track::FrameSource AsFrameSource(MovieSource& movie) {
  track::FrameSource source;
  source.context = &movie;
  // Neither lambda captures anything; the MovieSource travels through `context` and is cast back
  // on each call.
  source.picture = [](void* context, std::int32_t i) {
    return FetchPicture(*static_cast<MovieSource*>(context), i);
  };
  source.sound = [](void* context, std::int32_t i, track::SoundBlock& block) {
    return FetchSound(*static_cast<MovieSource*>(context), i, block);
  };
  return source;
}

void CloseMovie(MovieSource& movie) {
  // The getter is closed before the picture stream it reads. Nulling every handle afterwards makes
  // a second call, or a call after a partly failed OpenMovie, release only what is held.
  if (movie.getter) AVIStreamGetFrameClose(movie.getter);
  if (movie.sound) AVIStreamRelease(movie.sound);
  if (movie.picture) AVIStreamRelease(movie.picture);
  if (movie.file) AVIFileRelease(movie.file);
  movie.getter = nullptr;
  movie.sound = nullptr;
  movie.picture = nullptr;
  movie.file = nullptr;
}

}  // namespace movie
