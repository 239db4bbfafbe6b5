// Inside the converter module: what the engine, its picture path and its
// sound path share. Every name here lives in the module only.
//
// The engine reads the movie twice at once, through two demuxers of the same
// file: the picture path (its own thread, the decoder on FFmpeg's frame
// threads) turns the chosen picture stream (ChooseStreams) into one
// decoded picture per frame, which the main thread scales to 432 x 160; the
// sound path (another thread) turns the chosen sound stream into one
// 1,960-byte block per frame.
// Each feeds a small ring the main thread takes from, so decoding, scaling
// and record writing overlap and neither stream waits for the other however
// the file interleaves them.
#ifndef KESTRIX_CONVERT_ENGINE_INTERNAL_H_
#define KESTRIX_CONVERT_ENGINE_INTERNAL_H_

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "convert/engine_api.h"
#include "convert/fields.h"
#include "convert/movie_clock.h"
#include "convert/ring.h"
#include "ffmpeg/owners.h"
#include "ffmpeg/picture_memory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace convert {

struct FormatClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatClose>;
using ffmpeg::CodecPtr;
using ffmpeg::FramePtr;
using ffmpeg::PacketPtr;

// Pictures up to 8192 x 4320, either way round (8K, and the 5.3K of action
// cameras), are converted; larger ones are refused. The decoder's memory
// is held to what the stream's level declares (ffmpeg/picture_memory.h).
constexpr int kMaxPictureLongSide = 8192;
constexpr int kMaxPictureShortSide = 4320;
constexpr std::int64_t kMaxPicturePixels = std::int64_t{kMaxPictureLongSide} * kMaxPictureShortSide;

// Whether pictures of width x height are converted.
constexpr bool PictureSizeConverted(int width, int height) {
  return width > 0 && height > 0 && std::max(width, height) <= kMaxPictureLongSide &&
         std::min(width, height) <= kMaxPictureShortSide;
}

// FFmpeg's words for `err`; "not enough memory" for AVERROR(ENOMEM).
std::string AvErrorText(int err);

// The value of `key` in `metadata`; empty when it has none.
std::string MetadataTag(const AVDictionary* metadata, const char* key);

// Opens `name` for reading with the limits a hostile file must not pass;
// `stop` (may be null) ends blocking reads. With `find_info` the streams'
// parameters are read too. Null with *why set on failure.
FormatPtr OpenInput(const std::string& name, const std::atomic<bool>* stop, bool find_info,
                    std::string* why);

// Opens `name` again to read stream `stream` alone (the others discarded),
// the stream the first look at it found with parameters `par`. Its
// parameters are not read again unless the file does not say what its
// streams are without (an MPEG program stream): that would decode pictures
// a second time. Null with *why set when the stream is not found.
FormatPtr OpenStreamAgain(const std::string& name, int stream, const AVCodecParameters& par,
                          const std::atomic<bool>* stop, std::string* why);

// The rate a picture stream states: its average, else its base rate;
// {0, 1} when it states none.
AVRational PictureRate(const AVStream* st);

// One picture's duration at that rate, in the stream's time base; 0 when
// the stream states no rate.
std::int64_t OnePicture(const AVStream* st);

// The streams converted (convert/stream_choice.h; cover pictures are not
// counted), as indexes into the file's streams, -1 for none; `refused` says
// why when the number or language asked for (of the sound or the
// subtitles) is not there, naming the movie by `quoted`. Every sound and
// subtitle stream goes into `facts`.
struct ChosenStreams {
  int picture = -1;
  int sound = -1;
  int subtitles = -1;
  std::string refused;
};
ChosenStreams ChooseStreams(const AVFormatContext& f, const EngineOptions& options, MovieFacts& facts,
                            const std::string& quoted);

// The clock of picture stream v (convert/movie_clock.h), read through an
// input of its own: the end of the last readable picture (its presentation
// time plus its duration, jumps taken out) from the video packets near the
// end of the file, or from all of them where the file has none there or
// its timestamps may jump; from the durations the file states when no
// packet tells. For packets with only a decoding time (AVI files), the
// stream's start as the origin.
MovieClock ReadMovieClock(const std::string& name, const AVFormatContext* probe, int v,
                          const std::atomic<bool>& stop);

// "Try again" from a reader this many times in a row ends the reading.
inline constexpr int kMaxAgain = 10000;

// Reads the next packet of `f` into `p`: a "try again" is tried again, at
// most kMaxAgain times in a row, and not once `stop` is set (AVERROR_EXIT
// then); otherwise what av_read_frame answers.
int ReadPacket(AVFormatContext* f, AVPacket* p, const std::atomic<bool>& stop);

// A codec's name as the conversion line gives it ("H.264", "AAC").
std::string CodecName(AVCodecID id);

// Rounds n / d to the nearest integer (d > 0).
std::int64_t RoundDiv(__int128 n, __int128 d);

// The decoder's picture buffers alive now, wherever they are held (the
// decoder's frame threads, the picture path, the ring); each buffer's
// release takes its bytes off, so this must outlive every holder.
using PictureMemory = ffmpeg::PictureMemory;

// The first fault the engine or either path met (kFaultNone while there is
// none). A path that raises one finishes its ring and ends; the engine then
// hands out no further frame.
struct Faults {
  std::atomic<int> kind{kFaultNone};
  void Raise(EngineFault fault) {
    int none = kFaultNone;
    kind.compare_exchange_strong(none, fault);
  }
  int Get() const { return kind.load(); }
};

// Runs `body` on `thread`; false (and kFaultNoThread raised, with *why set
// to the system's words) when no thread can be started.
bool StartThread(std::thread& thread, std::function<void()> body, Faults& faults, std::string* why);

// Frame `frame` shows `picture` (a reference to the decoded picture; empty
// when the frame has none), or one field of it. Frames that show the same
// picture (or field) carry the same picture_id; 0 is none.
struct PictureSlot {
  std::int32_t frame = -1;
  FramePtr picture;
  std::uint64_t picture_id = 0;
  Field field = Field::kWhole;
};

struct SoundSlot {
  std::int32_t frame = -1;
  bool ok = false;
  std::array<std::uint8_t, kSoundBlockBytes> bytes{};
};

// Start-up facts the picture path finds by decoding: t0 and the frame count.
struct Start {
  std::mutex mutex;
  std::condition_variable changed;
  bool known = false;   // t0 and frames set, or failed
  bool failed = false;
  std::string why;
  Timeline timeline;
  // Where the sound's sample 0 lies (MovieClock::Sound).
  Timeline sound_timeline;
  std::int32_t frames = 0;
  bool fields = false;  // the first picture is interlaced, shown a field at a time
};

class PicturePath;
class SoundPath;
void DeletePicturePath(PicturePath* path);
void DeleteSoundPath(SoundPath* path);
struct PicturePathDelete {
  void operator()(PicturePath* p) const { DeletePicturePath(p); }
};
struct SoundPathDelete {
  void operator()(SoundPath* p) const { DeleteSoundPath(p); }
};
using PicturePathPtr = std::unique_ptr<PicturePath, PicturePathDelete>;
using SoundPathPtr = std::unique_ptr<SoundPath, SoundPathDelete>;

// The picture path over picture stream `stream` of `input` (opened with
// its stream parameters; the path takes it over). Its thread decodes until
// the first picture and fills `start` (t0, and the frame count from
// `clock`), then fills `ring` with frames 0 to frames - 1 and finishes it.
// The decoded pictures are counted in `memory` (and refused past a bound).
// The decoder gets at most `max_threads` frame threads (0: as many as suit
// the pictures), fewer where the system cannot start that many. Memory or
// threads that cannot be had, then or later, are raised in `faults`.
PicturePathPtr OpenPicturePath(FormatPtr input, int stream, const EngineOptions& options, int max_threads,
                               const MovieClock& clock, Start& start, Ring<PictureSlot>& ring,
                               PictureMemory& memory, Faults& faults, const std::atomic<bool>& stop,
                               std::string* why);
bool StartPicturePath(PicturePath& path, std::string* why);  // starts its thread
void JoinPicturePath(PicturePath& path);

// The sound path over the chosen sound stream of its own reading of `name`
// (stream number `stream`, whose parameters the engine's first reading
// found: `par`): fills `ring` with the sound of frames 0 to frames - 1,
// sample 0 at `pictures`.t0, and finishes it. Frames whose sound could not
// be decoded (silence there) are added to `damaged`, which is complete once
// the last frame's block has been taken.
SoundPathPtr OpenSoundPath(const std::string& name, int stream, const AVCodecParameters& par,
                           const EngineOptions& options,
                           const Timeline& pictures, std::int32_t frames, Ring<SoundSlot>& ring,
                           std::atomic<std::int32_t>& damaged, Faults& faults, const std::atomic<bool>& stop,
                           std::string* why);
bool StartSoundPath(SoundPath& path, std::string* why);
void JoinSoundPath(SoundPath& path);

}  // namespace convert

#endif  // KESTRIX_CONVERT_ENGINE_INTERNAL_H_
