// What the kestrix-inspect subcommands share; see command.h.
#include "inspect/command.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "disc/output_file.h"
#include "platform/console_text.h"
#include "platform/file_names.h"
#include "disc/track_order.h"

namespace inspect {

void PrintError(const std::string& message) {
  platform::PrintF(stderr, "kestrix-inspect: %s\n", message.c_str());
}

// from_chars here takes digits only, with no sign or spaces, and the whole view must be used up:
// "12x" and "" give nothing, and a value past 2^64 - 1 fails as out of range.
std::optional<std::uint64_t> ParseNumber(std::string_view s) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// The loop starts at argv[2] because argv[1] is the subcommand. When an option is given twice, the
// later value replaces the earlier one.
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 2; i < argc; ++i) {
    std::string_view a = argv[i];
    // The next argument is taken as the value whatever it looks like, so "-o --mosaic" names the
    // output "--mosaic". The index is advanced past the value so the loop does not read it again.
    auto value = [&](const char* name) -> std::optional<std::string_view> {
      if (i + 1 >= argc) {
        PrintError(std::string(name) + " needs a value");
        return std::nullopt;
      }
      return std::string_view(argv[++i]);
    };
    auto number = [&](const char* name, std::optional<std::uint64_t>* out) {
      auto v = value(name);
      if (!v) return false;
      *out = ParseNumber(*v);
      if (!*out) {
        PrintError(std::string(name) + ": '" + std::string(*v) + "' is not a number");
        return false;
      }
      return true;
    };
    // --help does not stop the parse, so a bad option after it still makes the parse fail.
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "-o" || a == "--output") {
      auto v = value("-o");
      if (!v) return false;
      o->output = *v;
    } else if (a == "--mosaic") {
      o->mosaic = true;
    } else if (a == "--every") {
      if (!number("--every", &o->every)) return false;
      if (*o->every == 0) {
        PrintError("--every must be at least 1");
        return false;
      }
    } else if (a == "--start") {
      if (!number("--start", &o->start)) return false;
    } else if (a == "--count") {
      if (!number("--count", &o->count)) return false;
    } else if (a == "--columns") {
      std::optional<std::uint64_t> c;
      if (!number("--columns", &c)) return false;
      // The range check also keeps the cast to int below exact.
      if (*c < 1 || *c > 100) {
        PrintError("--columns must be from 1 to 100");
        return false;
      }
      o->columns = static_cast<int>(*c);
    } else if (a == "--minutes") {
      auto v = value("--minutes");
      if (!v) return false;
      o->minutes = std::string(*v);
    } else if (a == "--format") {
      auto v = value("--format");
      if (!v) return false;
      auto f = ParseSoundFormat(*v);
      if (!f) {
        PrintError("unknown sound format '" + std::string(*v) + "' (use one of " +
                   SoundFormatNames() + ")");
        return false;
      }
      o->format = *f;
    } else if (a == "--") {
      for (++i; i < argc; ++i) o->positional.emplace_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      PrintError("unknown option '" + std::string(a) + "' for " + o->command +
                 " (see 'kestrix-inspect " + o->command + " --help')");
      return false;
    } else {
      o->positional.emplace_back(a);
    }
  }
  return true;
}

// The percentage is shown only when stderr is a console and the total is nonzero, which also keeps
// Step from dividing by zero.
Progress::Progress(const char* what, std::uint64_t total)
    : what_(what), total_(total), shown_(platform::IsConsole(stderr) && total > 0) {}

void Progress::Step(std::uint64_t done) {
  if (!shown_) return;
  // The percentage is whole and truncated, so 3 of 8 shows 37; a step that leaves it unchanged
  // writes nothing.
  const int pct = static_cast<int>(done * 100 / total_);
  if (pct == last_) return;
  last_ = pct;
  std::fprintf(stderr, "\r%s: %3d%%", what_, pct);
  std::fflush(stderr);
}

void Progress::Done() {
  // The line is cleared only when a percentage was actually written: it is overwritten with 40
  // spaces and the cursor is returned to the start.
  if (shown_ && last_ >= 0) std::fprintf(stderr, "\r%*s\r", 40, "");
}

// The record's payload is unpacked into samples, and the same samples become either the rebuilt
// picture or the mosaic.
void RenderRecord(const track::RecordBytes& record, bool mosaic, RgbPicture* rgb) {
  track::PicturePayload payload;
  ExtractPayload(record, &payload);
  Samples samples;
  UnpackSamples(payload, &samples);
  if (mosaic) {
    RenderMosaic(samples, rgb);
  } else {
    Rebuild(samples, rgb);
  }
}

bool NeedOutput(const Options& o) {
  if (o.output.empty()) {
    PrintError(o.command + " needs an output file: -o FILE");
    return false;
  }
  // The output name is checked against the inputs too, through CheckOutputName; its message is
  // printed as it comes.
  const Status s = CheckOutputName(o.output, o.positional);
  if (!s.ok) PrintError(s.message);
  return s.ok;
}

bool OpenTracks(const std::vector<std::string>& paths, TrackSet* set) {
  if (paths.empty()) {
    PrintError("no track given (see 'kestrix-inspect --help')");
    return false;
  }
  // The tracks are opened in the order OrderTracks gives them, not in the order they were typed.
  Status s = set->Open(OrderTracks(paths));
  if (!s.ok) PrintError(s.message);
  return s.ok;
}

bool NeedFrames(const TrackSet& set) {
  // Tracks that open cleanly but hold no frame record are refused here, before any subcommand
  // works on them.
  if (set.frame_count() == 0) {
    PrintError("no frame records found in the tracks given");
    return false;
  }
  return true;
}

}  // namespace inspect
