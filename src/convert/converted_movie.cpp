// ConvertedMovie through the converter module: loading it, the report and
// the frame source.
#include "convert/converted_movie.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "avi/decoder_module.h"
#include "convert/report.h"

namespace convert {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The converter module lies where the decoder module lies: beside the
// program, in the installed layout, or in the build tree.
std::vector<std::string> ConverterModulePaths() {
  std::vector<std::string> paths;
  for (std::string path : avi::DecoderModulePaths()) {
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kConverterModuleFile;
    paths.push_back(path);
  }
  return paths;
}

struct LoadedModule {
  const EngineCalls* calls = nullptr;
  std::string problem;
};

LoadedModule LoadModule() {
  LoadedModule m;
  std::string reason;
  const std::vector<std::string> paths = ConverterModulePaths();
  for (const std::string& path : paths) {
    if (!IsRegularFile(path)) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* text = ::dlerror();
      if (reason.empty()) reason = text ? text : path + ": not loadable";
      continue;
    }
    auto entry = reinterpret_cast<ConverterModuleEntry>(::dlsym(handle, kConverterModuleEntry));
    if (!entry) {
      if (reason.empty()) reason = path + " has no entry point " + kConverterModuleEntry;
      ::dlclose(handle);
      continue;
    }
    std::string why;
    m.calls = entry(kConverterModuleVersion, &why);
    if (!m.calls) {
      if (reason.empty()) reason = why;
      continue;  // kept loaded: nothing is gained by unloading it
    }
    return m;
  }
  if (reason.empty()) {
    reason = "no such file";
    if (!paths.empty()) {
      reason += " (looked for";
      for (std::size_t i = 0; i < paths.size(); ++i) reason += (i ? ", " : " ") + paths[i];
      reason += ")";
    }
  }
  // The dynamic loader's words when the system has no room to map it.
  const bool no_memory = reason.find("failed to map segment") != std::string::npos ||
                         reason.find("annot allocate memory") != std::string::npos;
  m.problem = std::string(no_memory ? "not enough memory to load the converter module " : "the converter module ") +
              kConverterModuleFile + (no_memory ? " (" + reason + ")" : " cannot be loaded: " + reason);
  return m;
}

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
  CloseConverted(movie);
  movie.problem.clear();
  const LoadedModule& module = Module();
  if (!module.calls) {
    movie.problem = "cannot convert \"" + name + "\": " + module.problem;
    return false;
  }
  EngineOptions engine_options;
  engine_options.fit = static_cast<int>(options.fit);
  engine_options.sound = static_cast<int>(options.sound);
  engine_options.silence = options.silence;
  engine_options.full_decode = options.full_decode;
  engine_options.level = options.level;
  engine_options.cut_bars = options.cut_bars;
  engine_options.deinterlace = options.deinterlace;
  movie.facts = MovieFacts{};
  std::string why;
  movie.engine = module.calls->open(name.c_str(), &engine_options, &movie.facts, &why);
  if (!movie.engine) {
    movie.problem = why;
    return false;
  }
  movie.calls = module.calls;
  movie.options = engine_options;
  movie.name = name;
  movie.fault.clear();
  return true;
}

std::int32_t FrameCount(const ConvertedMovie& movie) { return movie.engine ? movie.facts.frames : 0; }

void PrintReport(const ConvertedMovie& movie, const std::string& shown_name) {
  const std::string text = ReportText(movie.facts, shown_name);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string ConversionLine(const ConvertedMovie& movie) {
  return ConversionText(movie.facts, movie.options.fit, movie.options.sound);
}

track::FrameSource AsFrameSource(ConvertedMovie& movie) {
  track::FrameSource source;
  source.context = &movie;
  source.picture = [](void* context, std::int32_t i) -> const void* {
    auto& m = *static_cast<ConvertedMovie*>(context);
    return m.engine ? m.calls->picture(m.engine, i) : nullptr;
  };
  source.sound = [](void* context, std::int32_t i, track::SoundBlock& block) {
    auto& m = *static_cast<ConvertedMovie*>(context);
    static_assert(sizeof(track::SoundBlock) == kSoundBlockBytes);
    return m.engine && m.calls->sound(m.engine, i, block.data());
  };
  source.fault = [](void* context) -> const char* {
    auto& m = *static_cast<ConvertedMovie*>(context);
    const int fault = m.engine ? m.calls->fault(m.engine) : kFaultNone;
    if (fault == kFaultNone) return nullptr;
    if (m.fault.empty()) m.fault = "cannot go on converting \"" + m.name + "\": " + FaultText(fault);
    return m.fault.c_str();
  };
  return source;
}

std::int32_t FramesWithDamagedSound(const ConvertedMovie& movie) {
  return movie.engine ? movie.calls->damaged_sound(movie.engine) : 0;
}

void CloseConverted(ConvertedMovie& movie) {
  if (movie.engine) movie.calls->close(movie.engine);
  movie.engine = nullptr;
  movie.calls = nullptr;
}

}  // namespace convert
