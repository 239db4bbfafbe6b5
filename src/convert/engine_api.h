// The boundary between the program and the converter module
// (kestrix-converter.so, on Windows kestrix-converter.dll), which holds
// everything that touches FFmpeg. The program and the module are built
// together by one compiler (std::string crosses the boundary); on Windows
// both take memory from the same C runtime DLL, so either may free what the
// other allocated.
//
// The module exports one C entry point, kConverterModuleEntry, of type
// ConverterModuleEntry: given kConverterModuleVersion it answers its table
// of functions (static, never freed), or nullptr with *why set when the
// version differs. The version changes whenever a type below changes.
//
// Through the table: open() starts converting a movie and answers an Engine
// (or nullptr with *why set), filling MovieFacts; picture() and sound()
// answer frame i as converted_movie.h describes; damaged_sound() answers how
// many frames hold silence where the movie's sound could not be decoded
// (complete once the last frame's sound has been taken); fault() answers
// why the engine cannot go on (kFaultNone while it can): memory or a thread
// it could not have, after which no further frame comes; close() stops the
// engine's threads and frees it. One engine is used from one thread.
//
// Nothing is thrown across the boundary: what the engine cannot have (a
// thread, memory) is a failure of open() or a fault.
#ifndef KESTRIX_CONVERT_ENGINE_API_H_
#define KESTRIX_CONVERT_ENGINE_API_H_

#include <cstdint>
#include <string>
#include <vector>

namespace convert {

constexpr int kConverterModuleVersion = 10;
#ifdef _WIN32
constexpr char kConverterModuleFile[] = "kestrix-converter.dll";
#else
constexpr char kConverterModuleFile[] = "kestrix-converter.so";
#endif
constexpr char kConverterModuleEntry[] = "kestrix_open_converter";

// The player's timing and sound.
constexpr int kFramesPerSecond = 9;
constexpr int kSampleRate = 8820;
constexpr int kSamplesPerFrame = 980;
constexpr int kSoundBlockBytes = 1960;

// What is burnt into the pictures (convert/subtitles.h): nothing; the forced
// subtitles in the sound's language; the Nth subtitle stream; one in a
// language; a subtitle file.
enum class SubtitleChoice : int { kOff, kAuto, kStream, kLanguage, kFile };

struct EngineOptions {
  int fit = 0;          // 0 stretch, 1 pad, 2 crop
  int sound = 0;        // 0 u8 stereo, 1 s16 mono
  bool silence = false; // a movie without sound gets silent tracks
  bool full_decode = false;  // every picture decoded in full, deblocking included
  bool level = true;     // the sound levelled (and peaks limited)
  bool cut_bars = true;  // black bars at the picture's edges cut off
  bool deinterlace = true;  // interlaced pictures shown a field at a time
  // Which sound (convert/stream_choice.h): the Nth sound stream from 1, or
  // one in a language (ISO 639, any form); 0 and empty leave it to the movie.
  int sound_stream = 0;
  std::string language;
  // A stretch of the movie, in seconds from its first frame: frame 0 is at
  // `start`, and the frames stop before `end` (< 0: at the movie's end).
  double start = 0;
  double end = -1;
  // Subtitles: `subtitle_stream` (from 1) with kStream, `subtitle_language`
  // with kLanguage, `subtitle_file` with kFile.
  SubtitleChoice subtitles = SubtitleChoice::kAuto;
  int subtitle_stream = 0;
  std::string subtitle_language;
  std::string subtitle_file;
};

// One sound or subtitle stream, as the report lists it.
struct StreamFacts {
  int number = 0;                // from 1, among the streams of its kind
  std::string language;          // as the file states it; empty when none
  std::string title;
  std::string codec;             // "AAC", "SUBRIP"
  int channels = 0;              // sound only
  bool chosen = false;           // the one converted
  bool is_default = false, forced = false, visually_impaired = false, commentary = false;
};

// What the movie holds, for the report and the conversion line.
struct MovieFacts {
  std::int32_t frames = 0;  // frames the tracks will hold
  // Pictures.
  std::string picture_codec;     // "H.264"
  std::int32_t width = 0;        // as stored
  std::int32_t height = 0;
  int bits_per_pixel = 0;        // of the decoded pixel format
  std::int64_t rate_num = 0;     // frames a second, as num / den (0 unknown)
  std::int64_t rate_den = 1;
  int rotation = 0;              // display rotation applied, degrees clockwise
  bool mirrored = false;         // then left and right swapped, as the file asks
  // Black bars found and cut off, in stored lines and columns.
  std::int32_t bars_top = 0, bars_bottom = 0, bars_left = 0, bars_right = 0;
  bool fields = false;           // interlaced: shown a field at a time
  std::string hdr;               // "HLG", "PQ" or "BT.2020": brought to BT.709 SDR
  // A file that stops short of the length it states (an interrupted
  // download or copy): where its pictures end and that length, in seconds
  // from its start; both 0 for a whole file.
  double stops_at = 0, stated_length = 0;
  // Sound.
  bool has_sound = false;
  std::string sound_codec;       // "AAC"
  int sound_bits = 0;
  int channels = 0;
  std::string channel_layout;    // "stereo", "5.1"
  int sample_rate = 0;
  bool levelled = false;         // the sound is levelled
  // Where the movie's chapters begin, as FFmpeg reads them: frame numbers
  // on the tracks' timeline (frame 0 at t0), increasing, each below
  // `frames`; empty for a movie without chapters.
  std::vector<std::int32_t> chapters;
  // Every sound and subtitle stream (cover pictures are not streams here).
  std::vector<StreamFacts> sound_streams;
  std::vector<StreamFacts> subtitle_streams;
  // The subtitles burnt in, as the conversion line names them
  // ("stream 2, eng, SUBRIP", "file \"film.srt\""); empty for none.
  std::string subtitles;
  // Why the movie's forced subtitles, which nobody asked for by name, are
  // not burnt in after all; empty when they are, or when there are none.
  std::string subtitles_left_out;
};

// Why an engine stopped before its last frame.
enum EngineFault : int {
  kFaultNone = 0,
  kFaultNoMemory = 1,  // memory could not be had
  kFaultNoThread = 2,  // a thread could not be started
};

// The words for a fault, as the user reads them ("not enough memory").
inline const char* FaultText(int fault) {
  switch (fault) {
    case kFaultNoMemory: return "not enough memory";
    case kFaultNoThread: return "no thread could be started";
    default: return "";
  }
}

struct Engine;

struct EngineCalls {
  Engine* (*open)(const char* name, const EngineOptions* options, MovieFacts* facts, std::string* why);
  const std::uint8_t* (*picture)(Engine* engine, std::int32_t i);
  bool (*sound)(Engine* engine, std::int32_t i, std::uint8_t* block);  // kSoundBlockBytes
  std::int32_t (*damaged_sound)(Engine* engine);
  int (*fault)(Engine* engine);  // an EngineFault
  void (*close)(Engine* engine);
};

using ConverterModuleEntry = const EngineCalls* (*)(int version, std::string* why);

}  // namespace convert

#endif  // KESTRIX_CONVERT_ENGINE_API_H_
