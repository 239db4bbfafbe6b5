// ConvertedMovie through the converter module: loading it, the report and
// the frame source.
#include "convert/converted_movie.h"

#include <cstdio>
#include <vector>

#include "convert/converter_paths.h"
#include "convert/report.h"
#include "module/module_loader.h"
#include "platform/console_text.h"

namespace convert {
namespace {

// The outcome of loading the converter module: calls is the module's table of engine functions,
// and it is null exactly when problem holds the loader's reason.
struct LoadedModule {
  const EngineCalls* calls = nullptr;
  std::string problem;
};

// Each path from ConverterModulePaths is tried in order, and the module's entry is called with
// this program's module version.
LoadedModule LoadModule() {
  LoadedModule m;
  const std::vector<std::string> paths = ConverterModulePaths();
  // A module of another build refuses the program's version: the next
  // candidate is tried.
  const loader::LoadedModule loaded = loader::LoadModule(
      paths, kConverterModuleEntry, std::string("converter module ") + kConverterModuleFile,
      [&m](void* entry, std::string* why) {
        // This runs for each candidate that loads, so m.calls is overwritten each time, and a
        // refusal leaves it null with the reason written to why.
        m.calls = reinterpret_cast<ConverterModuleEntry>(entry)(kConverterModuleVersion, why);
        return m.calls != nullptr;
      });
  if (!loaded.ok()) {
    // If no candidate succeeded, the table is cleared, so only a load the loader reports as ok
    // leaves calls set.
    m.calls = nullptr;
    m.problem = loaded.problem;
  }
  return m;
}

// As a function-local static it is built once, thread-safely, on the first call. A failed load is
// also kept, so every later OpenConverted reports the same problem without trying again.
const LoadedModule& Module() {
  // Loaded on the first movie to convert, once for the process, and never
  // unloaded: engines live in its code.
  static const LoadedModule module = LoadModule();
  return module;
}

}  // namespace

ConvertedMovie::~ConvertedMovie() { CloseConverted(*this); }

bool ConversionAvailable() { return true; }

bool OpenConverted(ConvertedMovie& movie, const std::string& name, const Options& options) {
  // Any engine the movie already holds is closed first, so one ConvertedMovie can be reopened for
  // another file.
  CloseConverted(movie);
  movie.problem.clear();
  const LoadedModule& module = Module();
  if (!module.calls) {
    movie.problem = "cannot convert \"" + name + "\": " + module.problem;
    return false;
  }
  // The options cross into the module as EngineOptions, with the enums passed as plain ints; any
  // new Options field needs its own line here, or the engine never sees it.
  EngineOptions engine_options;
  engine_options.fit = static_cast<int>(options.fit);
  engine_options.sound = static_cast<int>(options.sound);
  engine_options.silence = options.silence;
  engine_options.full_decode = options.full_decode;
  engine_options.level = options.level;
  engine_options.cut_bars = options.cut_bars;
  engine_options.deinterlace = options.deinterlace;
  engine_options.sound_stream = options.sound_stream;
  engine_options.language = options.language;
  engine_options.start = options.start;
  engine_options.end = options.end;
  engine_options.subtitles = options.subtitles;
  engine_options.subtitle_stream = options.subtitle_stream;
  engine_options.subtitle_language = options.subtitle_language;
  engine_options.subtitle_file = options.subtitle_file;
  // Facts are reset so that nothing from an earlier movie survives a failed or partial open.
  movie.facts = MovieFacts{};
  std::string why;
  movie.engine = module.calls->open(name.c_str(), &engine_options, &movie.facts, &why);
  if (!movie.engine) {
    movie.problem = why;
    return false;
  }
  // calls and options are stored only after the engine exists, so a failed open leaves both engine
  // and calls null, and CloseConverted then does nothing.
  movie.calls = module.calls;
  movie.options = engine_options;
  movie.name = name;
  // Clearing this lets the frame source build a fresh fault message for this movie.
  movie.fault.clear();
  return true;
}

std::int32_t FrameCount(const ConvertedMovie& movie) { return movie.engine ? movie.facts.frames : 0; }

void PrintReport(const ConvertedMovie& movie, const std::string& shown_name) {
  platform::Print(stdout, ReportText(movie.facts, shown_name));
}

void PrintStreams(const ConvertedMovie& movie) {
  std::fflush(stdout);
  platform::Print(stderr, StreamsText(movie.facts));
}

std::string ConversionLine(const ConvertedMovie& movie) {
  return ConversionText(movie.facts, movie.options.fit, movie.options.sound);
}

track::FrameSource AsFrameSource(ConvertedMovie& movie) {
  track::FrameSource source;
  source.context = &movie;
  // Each callback recovers the movie from context, and once CloseConverted has nulled engine it
  // answers nullptr, false or no fault without touching the module.
  source.picture = [](void* context, std::int32_t i) -> const void* {
    auto& m = *static_cast<ConvertedMovie*>(context);
    return m.engine ? m.calls->picture(m.engine, i) : nullptr;
  };
  source.sound = [](void* context, std::int32_t i, track::SoundBlock& block) {
    auto& m = *static_cast<ConvertedMovie*>(context);
    // This ties the encoder's sound block to the exact number of bytes the engine copies for each
    // frame.
    static_assert(sizeof(track::SoundBlock) == kSoundBlockBytes);
    return m.engine && m.calls->sound(m.engine, i, block.data());
  };
  source.fault = [](void* context) -> const char* {
    auto& m = *static_cast<ConvertedMovie*>(context);
    const int fault = m.engine ? m.calls->fault(m.engine) : kFaultNone;
    if (fault == kFaultNone) return nullptr;
    // The message is built once, on the first fault, and kept in movie.fault, so the returned
    // pointer stays valid until the movie is reopened or destroyed.
    if (m.fault.empty()) m.fault = "cannot go on converting \"" + m.name + "\": " + FaultText(fault);
    return m.fault.c_str();
  };
  return source;
}

std::int32_t FramesWithDamagedSound(const ConvertedMovie& movie) {
  return movie.engine ? movie.calls->damaged_sound(movie.engine) : 0;
}

// Calling this again is harmless, since the engine is released only when present and both pointers
// end up null.
void CloseConverted(ConvertedMovie& movie) {
  if (movie.engine) movie.calls->close(movie.engine);
  movie.engine = nullptr;
  movie.calls = nullptr;
}

}  // namespace convert
