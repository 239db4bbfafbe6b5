// kestrix-inspect sound: the movie's sound as a WAV file.
#include "inspect/command.h"

#include <cstdio>
#include <string>

#include "inspect/wav_out.h"

namespace inspect {
namespace {

constexpr const char* kSoundHelp =
    "usage: kestrix-inspect sound TRACK... -o sound.wav [--format F]\n"
    "\n"
    "Writes the movie's own sound, the tenth byte of every ten-byte group of every\n"
    "record, as a WAV file. The bytes are copied as they are; the format names how\n"
    "to read them and sets the header:\n"
    "\n"
    "  u8-stereo   2 channels, 8 bits, 8,820 Hz (the default)\n"
    "  u8-mono     1 channel, 8 bits, 17,640 Hz\n"
    "  s16-mono    1 channel, 16 bits little-endian, 8,820 Hz\n"
    "  s16-stereo  2 channels, 16 bits little-endian, 4,410 Hz\n"
    "\n"
    "The sample rate follows from the format so the sound lasts as long as the\n"
    "pictures (1,960 bytes a frame, 9 frames a second).\n";

// Streams each frame's sound block, in frame order, into a WavWriter. The status s carries the
// first failure out of the loop, so Finish() runs only when the open, every read and every append
// succeeded.
int RunSound(const Options& o) {
  if (!NeedOutput(o)) return kExitError;
  TrackSet set;
  if (!OpenTracks(o.positional, &set) || !NeedFrames(set)) return kExitError;
  WavWriter wav(o.output, o.format);
  Status s = wav.Open();
  track::RecordBytes record;
  track::SoundBlock sound;
  Progress progress("sound", set.frame_count());
  // Testing s.ok here as well stops the loop before any read when Open() failed, and after an
  // Append() failure.
  for (std::uint64_t n = 0; s.ok && n < set.frame_count(); ++n) {
    s = set.ReadFrame(n, &record);
    if (!s.ok) break;
    ExtractSound(record, &sound);
    s = wav.Append(sound);
    progress.Step(n + 1);
  }
  progress.Done();
  // Finish() is skipped after any failure; the file is then never committed, which is why the
  // message adds "(nothing written)".
  if (s.ok) s = wav.Finish();
  if (!s.ok) {
    PrintError(s.message + " (nothing written)");
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

const Command kSoundCommand = {"sound", kSoundHelp, RunSound};

}  // namespace inspect
