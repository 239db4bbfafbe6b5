// ConvertedMovie: any movie FFmpeg reads, converted while it is read to the
// player's timing (nine frames a second), picture (432 x 160) and sound
// (8,820 Hz), for the track encoder.
//
// It offers what the movie source offers: a frame count, and through
// AsFrameSource the picture and the sound of frame i. The work is done by the
// converter module (kestrix-converter.so), loaded on the first OpenConverted;
// a build without FFmpeg has no converter and OpenConverted says so.
//
// The two rules:
//  - Pictures. t0 is the presentation time of the movie's first picture
//    (with Options::start, that many seconds later; Options::end stops the
//    frames before its time). Frame i shows the latest picture whose presentation time is at most
//    t0 + i/9 s; the movie has FrameCount = ceil(9 x (end - t0)) frames, end
//    being the last picture's presentation time plus its duration. HDR and
//    wide-gamut colours are brought to BT.709 SDR; an interlaced picture
//    (Options::deinterlace) shows, at each frame, the field on screen then;
//    a display rotation (and mirror) stored with the stream is applied;
//    black bars found at the edges (Options::cut_bars) are cut off; then the
//    picture is brought to 432 x 160 as Options::fit says.
//  - Sound. The chosen sound stream, decoded (encoder delay trimmed as the
//    decoder reports it), mixed to the target channels and resampled to
//    8,820 Hz; its sample 0 lies at t0. Sound before t0 is dropped; where
//    there is none (a late start, a gap, an early end, no sound stream with
//    Options::silence) the samples are silence. Frame i gets samples 980 i
//    to 980 i + 979, all 1,960 bytes. With Options::level the sound is
//    levelled (dialog near -17 dBFS, peaks under -1 dBFS); 8-bit sound is
//    rounded with TPDF dither (samples on the 8-bit steps exactly).
//
// Contract:
//  - OpenConverted prints nothing; on failure it answers false and `problem`
//    says why in words for the user (naming the file). PrintReport writes the
//    movie report to standard output; ConversionLine is the one line saying
//    what is converted (for standard error).
//  - The frame source must be asked for frames in increasing order, the
//    picture of a frame before its sound, from one thread: decoding runs
//    ahead on threads of its own. The picture is a packed bitmap (40-byte
//    header, then 160 rows of 432 pixels of blue, green, red, bottom-up),
//    valid until the next picture request. A frame whose picture could not
//    be decoded has none (nullptr). Sound that cannot be decoded is a gap,
//    and gaps are silence, so the sound of a frame in range is always there;
//    it answers false only past the last frame or after the engine stopped.
//    FramesWithDamagedSound counts the frames that hold such silence.
//    Asking again for an earlier frame answers nullptr/false.
//  - Memory stays bounded whatever the movie's length; hostile files cost
//    frames, never a crash or a hang.
//  - Memory or a thread the system cannot give ends the conversion, never
//    the process: OpenConverted fails naming the cause ("not enough memory",
//    "no thread could be started"), or later the frame source's fault()
//    names it and no further frame comes. Where fewer decoder threads do,
//    the conversion goes on with fewer.
//  - CloseConverted stops the work and releases everything; it is safe on a
//    movie that failed to open, and it is called by the destructor.
#ifndef KESTRIX_CONVERT_CONVERTED_MOVIE_H_
#define KESTRIX_CONVERT_CONVERTED_MOVIE_H_

#include <cstdint>
#include <string>

#include "convert/engine_api.h"
#include "track/frame_source.h"

namespace convert {

enum class Fit {
  kStretch,  // the whole picture, stretched to 432 x 160
  kPad,      // proportions kept (sample aspect ratio included), black bars
  kCrop,     // proportions kept, the sides or top and bottom cut off
};

enum class SoundFormat {
  kU8Stereo,  // 8-bit unsigned, two channels; silence is 0x80
  kS16Mono,   // 16-bit signed little-endian, one channel; silence is 0
};

struct Options {
  Fit fit = Fit::kStretch;
  SoundFormat sound = SoundFormat::kU8Stereo;
  bool silence = false;  // a movie without sound gets silent tracks
  bool full_decode = false;  // no decoding shortcuts that change pictures
  bool level = true;     // sound levelled for 8 bits (see sound_output.h)
  bool cut_bars = true;  // black bars found at the edges cut off before fitting
  bool deinterlace = true;  // interlaced streams shown a field at a time
  int sound_stream = 0;     // the Nth sound stream (from 1); 0: the movie's choice
  std::string language;     // sound in this language (ISO 639); empty: the movie's choice
  double start = 0;         // the stretch converted, in seconds; end < 0: to the end
  double end = -1;
  // Subtitles burnt in (engine_api.h): the movie's forced ones by default.
  SubtitleChoice subtitles = SubtitleChoice::kAuto;
  int subtitle_stream = 0;        // with kStream, from 1
  std::string subtitle_language;  // with kLanguage
  std::string subtitle_file;      // with kFile
};

struct ConvertedMovie {
  ConvertedMovie() = default;
  ConvertedMovie(const ConvertedMovie&) = delete;
  ConvertedMovie& operator=(const ConvertedMovie&) = delete;
  ~ConvertedMovie();

  const EngineCalls* calls = nullptr;  // the module's functions
  Engine* engine = nullptr;            // owned; released by CloseConverted
  EngineOptions options;               // as given to OpenConverted
  MovieFacts facts;                    // what the movie holds, after opening
  std::string problem;                 // why OpenConverted failed
  std::string name;                    // the movie, as messages name it
  std::string fault;                   // why the conversion stopped, once it has
};

// Whether this build can convert at all.
bool ConversionAvailable();

// Opens `name` and starts converting it. False with movie.problem set.
bool OpenConverted(ConvertedMovie& movie, const std::string& name, const Options& options);

// The number of frames the tracks will hold.
std::int32_t FrameCount(const ConvertedMovie& movie);

// The movie report, as the movie source prints it, with the movie's own
// values: "InputFile: ", the sound lines (when there is sound), the picture
// lines.
void PrintReport(const ConvertedMovie& movie, const std::string& shown_name);

// The movie's sound and subtitle streams, the chosen one marked
// (StreamsText), on standard error; nothing when it has none.
void PrintStreams(const ConvertedMovie& movie);

// "converting pictures 23.976 -> 9 frames a second, sound AAC 48,000 Hz
// stereo -> 8,820 Hz 8-bit stereo", without the "kestrix: " prefix.
std::string ConversionLine(const ConvertedMovie& movie);

// The pictures and sound as the track encoder asks for them; `movie` must
// outlive its use.
track::FrameSource AsFrameSource(ConvertedMovie& movie);

// How many frames hold silence where the movie's sound could not be decoded
// (a damaged stretch). Complete once the last frame's sound has been taken;
// 0 after CloseConverted.
std::int32_t FramesWithDamagedSound(const ConvertedMovie& movie);

void CloseConverted(ConvertedMovie& movie);

}  // namespace convert

#endif  // KESTRIX_CONVERT_CONVERTED_MOVIE_H_
