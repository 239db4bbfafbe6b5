// The converter module's engine: opening a movie (its streams and facts;
// reading it is in movie_input.cpp), the two paths' threads, the frames
// handed to the main thread, and the module's entry point.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <system_error>
#include <type_traits>
#include <vector>

#include "convert/engine_internal.h"
#include "ffmpeg/decoder.h"
#include "convert/picture_scaler.h"
#include "convert/subtitles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace convert {

bool StartThread(std::thread& thread, std::function<void()> body, Faults& faults, std::string* why) {
  try {
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error& e) {
    faults.Raise(kFaultNoThread);
    *why = std::string(FaultText(kFaultNoThread)) + " (" + e.code().message() + ")";
    return false;
  }
}

// The bitmap handed to the track encoder: its rows start on a 64-byte
// boundary (for swscale), the 40-byte header just before them.
constexpr std::size_t kRowsOffset = 64;
constexpr std::size_t kHeaderOffset = kRowsOffset - 40;
constexpr std::size_t kImageBytes = std::size_t{kPlayerWidth} * 3 * kPlayerHeight;

struct Engine {
  Engine() : pictures_ring(4), sound_ring(96) {}

  std::atomic<bool> stop{false};
  Faults faults;
  // Declared before everything that can hold a decoded picture (the ring's
  // slots and the picture path), so that it outlives their releases.
  PictureMemory picture_memory;
  Start start;
  Ring<PictureSlot> pictures_ring;
  Ring<SoundSlot> sound_ring;
  PicturePathPtr pictures;
  SoundPathPtr sound;
  bool silence_only = false;
  std::uint8_t silence_byte = 0x80;
  std::int32_t frames = 0;
  std::atomic<std::int32_t> damaged_sound{0};
  // The main thread's side: the last frame asked for, the scaler, and the
  // bitmap of the picture scaled last (shown_id, 0 when it holds none).
  std::int32_t picture_asked = -1;
  std::int32_t sound_asked = -1;
  std::unique_ptr<PictureScaler> scaler;
  std::unique_ptr<std::uint8_t[], void (*)(void*)> shown{nullptr, av_free};
  std::uint64_t shown_id = 0;
  // Subtitles burnt in, and the bitmap they are drawn on: a copy of the
  // scaled picture, which stays as it is for the frames after.
  std::unique_ptr<BurntSubtitles> subtitles;
  std::unique_ptr<std::uint8_t[], void (*)(void*)> composed{nullptr, av_free};
};

namespace {

void CloseEngine(Engine* e) {
  if (!e) return;
  e->stop = true;
  e->pictures_ring.Stop();
  e->sound_ring.Stop();
  {
    std::lock_guard lock(e->start.mutex);
    e->start.changed.notify_all();
  }
  if (e->pictures) JoinPicturePath(*e->pictures);
  if (e->sound) JoinSoundPath(*e->sound);
  delete e;
}

void FillSoundFacts(const AVStream* st, MovieFacts& facts) {
  const AVCodecParameters* p = st->codecpar;
  facts.has_sound = true;
  facts.sound_codec = CodecName(p->codec_id);
  facts.channels = p->ch_layout.nb_channels;
  facts.sample_rate = p->sample_rate;
  int bits = p->bits_per_raw_sample;
  if (bits <= 0) bits = p->bits_per_coded_sample;
  if (bits <= 0) bits = 8 * av_get_bytes_per_sample(static_cast<AVSampleFormat>(p->format));
  facts.sound_bits = bits;
  // A layout the file does not state is described as the usual one for
  // that many channels ("stereo" rather than "2 channels").
  AVChannelLayout named{};
  if (p->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&named, p->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&named, &p->ch_layout) < 0) {
    named = AVChannelLayout{};
  }
  char layout[64] = {};
  if (named.nb_channels == 1) {
    facts.channel_layout = "mono";
  } else if (named.nb_channels > 0 && av_channel_layout_describe(&named, layout, sizeof layout) > 0) {
    facts.channel_layout = layout;
  }
  av_channel_layout_uninit(&named);
}

void FillPictureFacts(const AVStream* st, MovieFacts& facts) {
  const AVCodecParameters* p = st->codecpar;
  facts.picture_codec = CodecName(p->codec_id);
  facts.width = p->width;
  facts.height = p->height;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(p->format));
  facts.bits_per_pixel = d ? av_get_bits_per_pixel(d) : 0;
  const AVRational rate = PictureRate(st);
  if (rate.num > 0) {
    facts.rate_num = rate.num;
    facts.rate_den = rate.den;
  }
  const Orientation o = StreamOrientation(st);
  facts.rotation = 90 * o.quarter_turns;
  facts.mirrored = o.mirrored;
}

// `seconds` (at least 0, within a year) in time base `tb`.
std::int64_t SecondsIn(double seconds, AVRational tb) {
  const double held = std::clamp(seconds, 0.0, 366.0 * 24 * 3600);
  return av_rescale_q(std::llround(held * AV_TIME_BASE), AV_TIME_BASE_Q, tb);
}

// The subtitles burnt in, as the conversion line names them: "stream 2
// (eng, SUBRIP)" (the stream chosen in `facts`), or "\"film.srt\" (SUBRIP)".
std::string SubtitlesText(const MovieFacts& facts, const std::string& file, const std::string& codec) {
  if (!file.empty()) return "\"" + file + "\" (" + codec + ")";
  for (const StreamFacts& s : facts.subtitle_streams)
    if (s.chosen)
      return "stream " + std::to_string(s.number) + " (" + (s.language.empty() ? "" : s.language + ", ") + codec + ")";
  return codec;
}

// The scaler and the bitmap it fills, with its 40-byte header.
bool SetUpScaling(Engine& e, const AVStream& st, const EngineOptions& options, const Bars& bars) {
  e.scaler.reset(
      new (std::nothrow) PictureScaler(StreamOrientation(&st), options.fit, st.sample_aspect_ratio, bars));
  e.shown.reset(static_cast<std::uint8_t*>(av_mallocz(kRowsOffset + kImageBytes)));
  if (!e.scaler || !e.shown) return false;
  std::uint8_t* h = e.shown.get() + kHeaderOffset;
  auto put32 = [h](int at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) h[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
  };
  put32(0, 40);
  put32(4, kPlayerWidth);
  put32(8, kPlayerHeight);
  h[12] = 1;   // planes
  h[14] = 24;  // bits per pixel
  put32(20, kImageBytes);
  if (e.subtitles) {
    e.composed.reset(static_cast<std::uint8_t*>(av_mallocz(kRowsOffset + kImageBytes)));
    if (!e.composed) return false;
    std::memcpy(e.composed.get(), e.shown.get(), kRowsOffset);
  }
  return true;
}

struct EngineClose {
  void operator()(Engine* e) const { CloseEngine(e); }
};
using EnginePtr = std::unique_ptr<Engine, EngineClose>;

// Opens the engine with at most `max_threads` frame threads for the
// picture decoder (0: as suits the pictures). Null with *why set, and
// *fault the fault met, if any.
Engine* OpenWith(const std::string& name, const EngineOptions* options, int max_threads, MovieFacts* facts,
                 std::string* why, int* fault) {
  const std::string quoted = "\"" + name + "\"";
  // The engine comes first: FFmpeg's reads of every input, the probing one
  // included (the picture path goes on reading it on its own thread), ask
  // its stop flag whether to give up, and each input's I/O keeps its own
  // copy of where that flag is from the moment it is opened.
  // (Closed however this ends, an exception included, unless handed out.)
  EnginePtr owned(new Engine);
  Engine* engine = owned.get();
  std::string reason;
  FormatPtr probe = OpenInput(name, &engine->stop, true, &reason);
  auto fail = [&](std::string text) -> Engine* {
    probe.reset();
    *fault = engine->faults.Get();
    owned.reset();
    *why = std::move(text);
    return nullptr;
  };
  if (!probe) return fail("cannot open " + quoted + ": " + reason);
  const ChosenStreams chosen = ChooseStreams(*probe, *options, *facts, quoted);
  if (!chosen.refused.empty()) return fail(chosen.refused);
  const int v = chosen.picture;
  const int a = chosen.sound;
  if (v < 0) return fail(quoted + " has no picture stream");
  FillPictureFacts(probe->streams[v], *facts);
  if (chosen.subtitles >= 0 || options->subtitles == SubtitleChoice::kFile) {
    engine->subtitles = BurntSubtitles::Open(name, *probe, v, chosen.subtitles, options->subtitle_file,
                                             engine->stop, &reason);
    // Subtitles asked for are drawn or the run ends; the forced ones the
    // movie would have shown by itself only cost a warning.
    if (!engine->subtitles && options->subtitles != SubtitleChoice::kAuto)
      return fail("cannot convert " + quoted + ": " + reason);
    if (engine->subtitles) {
      facts->subtitles = SubtitlesText(*facts, options->subtitle_file, engine->subtitles->codec());
    } else {
      facts->subtitles_left_out = reason;
      for (StreamFacts& s : facts->subtitle_streams) s.chosen = false;
    }
  }
  if (a < 0 && !options->silence) return fail(quoted + " has no sound stream; --silence gives it silent tracks");
  if (a >= 0) {
    const AVCodecParameters* p = probe->streams[a]->codecpar;
    if (!avcodec_find_decoder(p->codec_id))
      return fail("cannot convert " + quoted + ": no decoder for its " + CodecName(p->codec_id) + " sound");
    if (p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0)
      return fail("cannot convert " + quoted + ": its sound format cannot be read");
    FillSoundFacts(probe->streams[a], *facts);
    facts->levelled = options->level;
  }
  engine->silence_only = a < 0;
  engine->silence_byte = options->sound == 1 ? 0x00 : 0x80;
  MovieClock clock = ReadMovieClock(name, probe.get(), v, engine->stop);
  clock.skip = SecondsIn(options->start, clock.tb);
  if (options->end >= 0) clock.until = SecondsIn(options->end, clock.tb);
  if (clock.stops_short()) {
    facts->stops_at = av_q2d(clock.tb) * static_cast<double>(SatAdd(clock.end, -clock.start));
    facts->stated_length = av_q2d(clock.tb) * static_cast<double>(SatAdd(clock.stated_end, -clock.start));
  }
  struct ParametersFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
  };
  std::unique_ptr<AVCodecParameters, ParametersFree> sound_par(avcodec_parameters_alloc());
  if (!sound_par || (a >= 0 && avcodec_parameters_copy(sound_par.get(), probe->streams[a]->codecpar) < 0))
    return fail("cannot convert " + quoted + ": " + FaultText(kFaultNoMemory));
  const Bars bars = options->cut_bars ? FindBars(name, *probe, v, clock, max_threads, engine->stop) : Bars{};
  facts->bars_top = bars.top;
  facts->bars_bottom = bars.bottom;
  facts->bars_left = bars.left;
  facts->bars_right = bars.right;
  facts->hdr = HdrKind(*probe->streams[v]->codecpar);
  std::vector<ChapterStart> chapters;
  for (unsigned k = 0; k < probe->nb_chapters; ++k)
    chapters.push_back({probe->chapters[k]->start, probe->chapters[k]->time_base});
  if (!SetUpScaling(*engine, *probe->streams[v], *options, bars))
    return fail("cannot convert " + quoted + ": " + FaultText(kFaultNoMemory));
  engine->pictures = OpenPicturePath(std::move(probe), v, *options, max_threads, clock, engine->start,
                                     engine->pictures_ring, engine->picture_memory, engine->faults, engine->stop,
                                     &reason);
  if (!engine->pictures) return fail("cannot convert " + quoted + ": " + reason);
  if (!StartPicturePath(*engine->pictures, &reason)) return fail("cannot convert " + quoted + ": " + reason);
  Start& start = engine->start;
  {
    std::unique_lock lock(start.mutex);
    start.changed.wait(lock, [&start] { return start.known; });
  }
  if (start.failed) return fail("cannot convert " + quoted + ": " + start.why);
  engine->frames = start.frames;
  facts->fields = start.fields;
  if (engine->subtitles) engine->subtitles->SetClock(start.timeline, SatAdd(start.timeline.t0, -clock.skip));
  if (a >= 0) {
    engine->sound = OpenSoundPath(name, a, *sound_par, *options, start.sound_timeline, start.frames, engine->sound_ring,
                                  engine->damaged_sound, engine->faults, engine->stop, &reason);
    if (!engine->sound) return fail("cannot convert " + quoted + ": " + reason);
    if (!StartSoundPath(*engine->sound, &reason)) return fail("cannot convert " + quoted + ": " + reason);
  }
  facts->frames = start.frames;
  facts->chapters = ChapterFrames(chapters, start.timeline, start.frames);
  return owned.release();
}

Engine* Open(const char* name, const EngineOptions* options, MovieFacts* facts, std::string* why) {
  try {
    int fault = kFaultNone;
    Engine* engine = OpenWith(name, options, 0, facts, why, &fault);
    // Where the system cannot start the threads the engine needs, or house
    // them, the picture decoder gives up its own.
    if (!engine && (fault == kFaultNoThread || fault == kFaultNoMemory)) {
      *facts = MovieFacts{};
      engine = OpenWith(name, options, 1, facts, why, &fault);
    }
    return engine;
  } catch (const std::bad_alloc&) {
    *why = FaultText(kFaultNoMemory);
    return nullptr;
  }
}

const std::uint8_t* TakePicture(Engine* e, std::int32_t i) {
  if (i <= e->picture_asked || e->faults.Get() != kFaultNone) return nullptr;  // only forward
  e->picture_asked = i;
  Ring<PictureSlot>& ring = e->pictures_ring;
  for (;;) {
    PictureSlot* slot = ring.Front();
    if (!slot) return nullptr;
    if (slot->frame > i) return nullptr;  // kept for its own frame
    const bool mine = slot->frame == i;
    const std::uint64_t id = slot->picture_id;
    // A picture already in the bitmap (the frame before showed it) is not
    // scaled again.
    if (mine && id != 0 && id != e->shown_id) {
      e->shown_id = e->scaler->Scale(*slot->picture, e->shown.get() + kRowsOffset, slot->field) ? id : 0;
      if (e->scaler->out_of_memory()) e->faults.Raise(kFaultNoMemory);
    }
    av_frame_unref(slot->picture.get());
    ring.Pop();
    if (!mine) continue;
    if (id == 0 || id != e->shown_id) return nullptr;
    if (!e->subtitles) return e->shown.get() + kHeaderOffset;
    PictureCopy picture(e->shown.get() + kRowsOffset, e->composed.get() + kRowsOffset);
    e->subtitles->Draw(i, e->scaler->placement(), picture);
    return (picture.copied() ? e->composed : e->shown).get() + kHeaderOffset;
  }
}

const std::uint8_t* Picture(Engine* e, std::int32_t i) {
  try {
    return TakePicture(e, i);
  } catch (const std::bad_alloc&) {
    e->faults.Raise(kFaultNoMemory);
    return nullptr;
  }
}

bool Sound(Engine* e, std::int32_t i, std::uint8_t* block) {
  if (i <= e->sound_asked || i < 0 || i >= e->frames || e->faults.Get() != kFaultNone) return false;
  e->sound_asked = i;
  if (e->silence_only) {
    std::memset(block, e->silence_byte, kSoundBlockBytes);
    return true;
  }
  Ring<SoundSlot>& ring = e->sound_ring;
  for (;;) {
    SoundSlot* slot = ring.Front();
    if (!slot) return false;
    if (slot->frame > i) return false;
    if (slot->frame < i) {
      ring.Pop();
      continue;
    }
    const bool ok = slot->ok;
    if (ok) std::memcpy(block, slot->bytes.data(), kSoundBlockBytes);
    ring.Pop();
    return ok;
  }
}

std::int32_t DamagedSound(Engine* e) { return e->damaged_sound.load(); }

int Fault(Engine* e) { return e->faults.Get(); }

const EngineCalls kCalls = {Open, Picture, Sound, DamagedSound, Fault, CloseEngine};

}  // namespace
}  // namespace convert

// The module's one entry point (see convert/engine_api.h).
extern "C" __attribute__((visibility("default"))) const convert::EngineCalls* kestrix_open_converter(
    int version, std::string* why) {
  static_assert(std::is_same_v<decltype(&kestrix_open_converter), convert::ConverterModuleEntry>);
  if (version != convert::kConverterModuleVersion) {
    *why = "the converter module belongs to another build of kestrix (version " +
           std::to_string(convert::kConverterModuleVersion) + ", the program wants " +
           std::to_string(version) + ")";
    return nullptr;
  }
  // The program reports lost frames itself; FFmpeg's own messages about
  // damaged data would only interleave with the progress line.
  av_log_set_level(AV_LOG_QUIET);
  return &convert::kCalls;
}
