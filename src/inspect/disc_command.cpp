// kestrix-inspect disc: plans the audio CDs for the tracks and writes what
// burns each one (a cdrdao TOC file and a CUE sheet).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "inspect/burn_files.h"
#include "inspect/command.h"
#include "inspect/burn_advice.h"
#include "inspect/output_file.h"
#include "platform/console_text.h"
#include "platform/file_names.h"
#include "inspect/track_order.h"
#include "track/cd_layout.h"
#include "track/frame_record.h"
#include "track/track_file.h"

namespace inspect {
namespace {

namespace fs = std::filesystem;

// What separates folders in a path on this system: '/', or '\' on Windows.
constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

constexpr const char* kDiscHelp =
    "usage: kestrix-inspect disc TRACK... [--minutes M] [-o DIR]\n"
    "\n"
    "Plans the audio CDs for the tracks: they go onto discs in order (kestrix's\n"
    "\"QMT Track N.wav\" files in the order of N, other names as given), whole, as\n"
    "many as fit (each track padded to whole 2,352-byte sectors, track 1\n"
    "after a 2-second pregap, at most 99 tracks a disc). Prints each disc's tracks,\n"
    "playing time and sectors and the commands that burn it, and writes for each\n"
    "disc n \"QMT Disc n.toc\" (cdrdao) and \"QMT Disc n.cue\" (CUE sheet).\n"
    "\n"
    "  --minutes M   what a disc holds, in minutes (default 80; decimals allowed);\n"
    "                give less for blanks that hold less\n"
    "  -o DIR        the folder for the TOC and CUE files (default: the current\n"
    "                one; made, with its parents, if it is not there); run the\n"
    "                burn commands there\n"
    "\n"
    "Burn disc-at-once, as the printed commands do; never track-at-once, which\n"
    "leaves 2-second gaps between the tracks.\n"
    "\n"
    "exit status: 0 when every track is planned, 1 when a track is shorter than\n"
    "4 seconds or longer than a disc holds, 2 when a track cannot be read.\n";

struct DiscTrack {
  std::string path;     // as given
  std::string name;     // its path from the output folder, as the burner finds it
  std::uint64_t sectors = 0;
  std::uint64_t records = 0;  // frame records, for a track as kestrix writes it
};

// Reads a track's header and size. False (after printing why) when it is
// not a WAV file a burner takes.
bool MeasureTrack(const std::string& path, DiscTrack* t) {
  Status s;
  auto source = FileSource::Open(path, &s);
  HeaderCheck header;
  if (source) {
    BlockReader reader(*source);
    s = CheckHeader(reader, &header);
  }
  if (!s.ok) {
    PrintError(s.message);
    return false;
  }
  if (!header.riff_found || !header.data_found) {
    PrintError("'" + path + "' is not a WAV track (no RIFF/WAVE header with a data chunk); " +
               "the burners take WAV files");
    return false;
  }
  const std::uint64_t data = source->Size() - header.data_offset;
  t->path = path;
  t->sectors = track::SectorsForBytes(data);
  t->records = data > track::kLeadInBytes ? (data - track::kLeadInBytes) / track::kRecordBytes : 0;
  return true;
}

// The path to `path` from `dir` (empty: the current folder).
bool NameFrom(const std::string& dir, const std::string& path, std::string* name) {
  if (dir.empty() || dir == ".") {
    *name = path;
  } else {
    std::error_code ec;
    const fs::path base = fs::absolute(platform::PathOf(dir), ec);
    const fs::path file = ec ? fs::path() : fs::absolute(platform::PathOf(path), ec);
    const fs::path rel = ec ? fs::path() : fs::relative(file, base, ec);
    *name = platform::NameOf(ec || rel.empty() ? file : rel);
  }
  const std::string problem = PathProblem(*name, kSeparator);
  if (!problem.empty()) PrintError("cannot plan '" + path + "': " + problem);
  return problem.empty();
}

std::string FramesAdvice(const std::vector<DiscTrack>& tracks, std::uint64_t capacity) {
  std::uint64_t frames = 0;
  for (const DiscTrack& t : tracks) frames += t.records;
  const std::uint64_t used = tracks.size() > 1 ? tracks.front().records : frames;
  if (track::MaxRecordsPerTrack(capacity) < track::MinRecordsPerTrack()) {
    return "a disc that small cannot hold even a track of 4 seconds";
  }
  const track::NearbyChoices c = track::NearbyFramesPerTrack(frames, used, capacity);
  if (!c.below && !c.above) {
    return "the " + std::to_string(frames) + " frames are too few to make a track of 4 seconds";
  }
  std::string values = c.below && c.above ? std::to_string(*c.below) + " or " + std::to_string(*c.above)
                                          : std::to_string(c.below ? *c.below : *c.above);
  return "the tracks were cut at " + std::to_string(used) + " frames a track; " + values +
         " would avoid this (540 is a minute a track): run kestrix again with it";
}

Status WriteText(const std::string& path, const std::string& text) {
  OutputFile out(path);
  Status s = out.Open();
  if (s.ok) s = out.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (s.ok) s = out.Commit();
  return s;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : platform::NameOf(platform::PathOf(dir) / platform::PathOf(name));
}

int RunDisc(const Options& o) {
  if (o.positional.empty()) {
    PrintError("no track given (see 'kestrix-inspect disc --help')");
    return kExitError;
  }
  double minutes = track::kDefaultDiscMinutes;
  if (o.minutes) {
    auto m = track::ParseMinutes(*o.minutes);
    if (!m) {
      PrintError("--minutes: '" + *o.minutes + "' is not a positive number of minutes");
      return kExitError;
    }
    minutes = *m;
  }
  const std::uint64_t capacity = track::DiscCapacity(minutes);
  const std::string& dir = o.output;
  std::error_code ec;
  if (!dir.empty() && fs::exists(platform::PathOf(dir), ec) && !fs::is_directory(platform::PathOf(dir), ec)) {
    PrintError("cannot write the disc plans into '" + dir + "': it is not a folder");
    return kExitError;
  }

  const std::vector<std::string> paths = OrderTracks(o.positional);
  std::vector<DiscTrack> tracks(paths.size());
  std::vector<std::uint64_t> sectors;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (!MeasureTrack(paths[i], &tracks[i]) || !NameFrom(dir, paths[i], &tracks[i].name)) {
      return kExitError;
    }
    sectors.push_back(tracks[i].sectors);
  }

  const track::DiscPlan plan = track::PlanDiscs(sectors, capacity);
  if (!plan.ok()) {
    for (std::size_t i : plan.too_short) {
      PrintError("'" + tracks[i].path + "' plays " + track::PlayTime(tracks[i].sectors) + " (" +
                 std::to_string(tracks[i].sectors) + " sectors): a CD track lasts at least 4 " +
                 "seconds (300 sectors, 36 frames)");
    }
    for (std::size_t i : plan.too_long) {
      PrintError("'" + tracks[i].path + "' takes " + std::to_string(tracks[i].sectors) +
                 " sectors, more than a disc of " + o.minutes.value_or("80") + " minutes holds (" +
                 std::to_string(capacity) + ")");
    }
    PrintError(FramesAdvice(tracks, capacity));
    return kExitDamaged;
  }

  // The folder, made as `mkdir -p` makes it, once there is a plan to write.
  if (!dir.empty() && (fs::create_directories(platform::PathOf(dir), ec), ec || !fs::is_directory(platform::PathOf(dir), ec))) {
    PrintError("cannot write the disc plans into '" + dir + "': " + (ec ? ec.message() : "it is not a folder"));
    return kExitError;
  }
  platform::PrintF(stdout, "%zu disc%s of %s minutes (%llu sectors of tracks each):\n", plan.discs.size(),
              plan.discs.size() == 1 ? "" : "s", o.minutes.value_or("80").c_str(),
              static_cast<unsigned long long>(capacity));
  for (std::size_t d = 0; d < plan.discs.size(); ++d) {
    const track::PlannedDisc& disc = plan.discs[d];
    std::vector<std::string> names;
    for (std::size_t i : disc.tracks) names.push_back(tracks[i].name);
    const std::string n = std::to_string(d + 1);
    const std::string toc = "QMT Disc " + n + ".toc", cue = "QMT Disc " + n + ".cue";
    Status s = WriteText(Join(dir, toc), TocText(names, kSeparator));
    if (s.ok) s = WriteText(Join(dir, cue), CueText(names, kSeparator));
    if (!s.ok) {
      PrintError(s.message);
      return kExitError;
    }
    const std::size_t first = disc.tracks.front() + 1, last = disc.tracks.back() + 1;
    platform::PrintF(stdout, "disc %s: track%s %zu%s (%s%s), %s, %llu of %llu sectors\n", n.c_str(),
                first == last ? "" : "s", first,
                first == last ? "" : (" to " + std::to_string(last)).c_str(),
                tracks[first - 1].path.c_str(),
                first == last ? "" : (" to " + tracks[last - 1].path).c_str(),
                track::PlayTime(disc.sectors).c_str(), static_cast<unsigned long long>(disc.sectors),
                static_cast<unsigned long long>(capacity));
    platform::PrintF(stdout, "  written: %s and %s\n", Join(dir, toc).c_str(), Join(dir, cue).c_str());
    std::vector<std::string> paths;
    for (std::size_t i : disc.tracks) paths.push_back(tracks[i].path);
    for (const std::string& line : BurnLines(dir, toc, cue, paths)) platform::PrintF(stdout, "%s\n", line.c_str());
  }
  platform::PrintF(stdout, "%s\n", BurnClosingLine());
  return kExitOk;
}

}  // namespace

const Command kDiscCommand = {"disc", kDiscHelp, RunDisc};

}  // namespace inspect
