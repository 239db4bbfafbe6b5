/*
 * Turns a list of track paths into a planned disc set. Each path is measured from its WAV header
 * and size and named relative to the plan folder. The sector counts go to track::PlanDiscs, and
 * refusals are gathered into DiscSet::errors with advice. The remaining functions read a planned
 * set: WriteDiscFiles writes each disc's TOC and CUE files through OutputFile, and PlanHeading and
 * DiscLines build the text that describes them. The folder helpers are called before writing,
 * CheckPlanFolder first and MakePlanFolder before the files.
 */
#include "disc/plan.h"

#include <filesystem>
#include <system_error>

#include "disc/burn_advice.h"
#include "disc/burn_files.h"
#include "disc/output_file.h"
#include "disc/track_scan.h"
#include "platform/file_names.h"
#include "track/frame_record.h"
#include "track/track_file.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

// What separates folders in a path on this system: '/', or '\' on Windows.
constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

// Reads a track's header and size into *t; else the reason.
Status MeasureTrack(const std::string& path, PlanTrack* t) {
  Status s;
  // When the open fails, s already holds the reason and source is null, so the header check is
  // skipped and the early return below reports it.
  auto source = FileSource::Open(path, &s);
  HeaderCheck header;
  if (source) {
    BlockReader reader(*source);
    s = CheckHeader(reader, &header);
  }
  if (!s.ok) return s;
  if (!header.riff_found || !header.data_found) {
    return Status::Error("'" + path + "' is not a WAV track (no RIFF/WAVE header with a data chunk); " +
                         "the burners take WAV files");
  }
  // The track's bytes are everything from the start of the data chunk to the end of the file.
  const std::uint64_t data = source->Size() - header.data_offset;
  t->path = path;
  t->sectors = track::SectorsForBytes(data);
  // A track no longer than its lead-in holds no records, and the test guards the unsigned
  // subtraction from wrapping.
  t->records = data > track::kLeadInBytes ? (data - track::kLeadInBytes) / track::kRecordBytes : 0;
  return Status::Ok();
}

// The path to `path` from `dir` (empty: the current folder).
Status NameFrom(const std::string& dir, const std::string& path, std::string* name) {
  // With no folder, or ".", the burner finds the track by the path as given.
  if (dir.empty() || dir == ".") {
    *name = path;
  } else {
    std::error_code ec;
    const fs::path base = fs::absolute(platform::PathOf(dir), ec);
    const fs::path file = ec ? fs::path() : fs::absolute(platform::PathOf(path), ec);
    // Any error in the chain leaves ec set and skips the later steps. The absolute path is then
    // used, and it is also used when no relative path can be formed.
    const fs::path rel = ec ? fs::path() : fs::relative(file, base, ec);
    *name = platform::NameOf(ec || rel.empty() ? file : rel);
  }
  // A nonempty answer from PathProblem refuses the name with that reason.
  const std::string problem = PathProblem(*name, kSeparator);
  if (!problem.empty()) return Status::Error("cannot plan '" + path + "': " + problem);
  return Status::Ok();
}

std::string FramesAdvice(const std::vector<PlanTrack>& tracks, std::uint64_t capacity) {
  std::uint64_t frames = 0;
  for (const PlanTrack& t : tracks) frames += t.records;
  // With several tracks, the first one's records are the frames per track they were cut at; a
  // single track is the whole movie. For example, tracks of 540, 540 and 100 records give frames
  // 1180 and used 540.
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
  // Each step runs only if the one before succeeded; on any failure the OutputFile's destructor
  // deletes the temporary file, so no text file is left half-written.
  if (s.ok) s = out.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (s.ok) s = out.Commit();
  return s;
}

}  // namespace

std::optional<DiscSize> ParseDiscSize(std::string_view text) {
  const std::optional<double> m = track::ParseMinutes(text);
  if (!m) return std::nullopt;
  return DiscSize{*m, std::string(text)};
}

DiscSet PlanDiscSet(const std::vector<std::string>& paths, const DiscSize& size, const std::string& folder) {
  DiscSet set;
  set.size = size;
  set.capacity = track::DiscCapacity(size.minutes);
  set.folder = folder;
  // tracks is sized up front so that index i always matches paths[i] and plan.discs[d].tracks can
  // index it.
  set.tracks.resize(paths.size());
  std::vector<std::uint64_t> sectors;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Status s = MeasureTrack(paths[i], &set.tracks[i]);
    if (s.ok) s = NameFrom(folder, paths[i], &set.tracks[i].name);
    // The first unreadable or unnameable path ends planning at once: later paths are not measured
    // and the plan stays empty.
    if (!s.ok) {
      set.outcome = PlanOutcome::kUnreadable;
      set.errors.push_back(s.message);
      return set;
    }
    sectors.push_back(set.tracks[i].sectors);
  }

  set.plan = track::PlanDiscs(sectors, set.capacity);
  if (!set.plan.ok()) {
    set.outcome = PlanOutcome::kRefused;
    for (std::size_t i : set.plan.too_short) {
      const PlanTrack& t = set.tracks[i];
      set.errors.push_back("'" + t.path + "' plays " + track::PlayTime(t.sectors) + " (" +
                           std::to_string(t.sectors) + " sectors): a CD track lasts at least 4 " +
                           "seconds (300 sectors, 36 frames)");
    }
    for (std::size_t i : set.plan.too_long) {
      const PlanTrack& t = set.tracks[i];
      set.errors.push_back("'" + t.path + "' takes " + std::to_string(t.sectors) +
                           " sectors, more than a disc of " + size.text + " minutes holds (" +
                           std::to_string(set.capacity) + ")");
    }
    // One advice line follows every too-short and too-long message.
    set.errors.push_back(FramesAdvice(set.tracks, set.capacity));
  }
  return set;
}

Status CheckPlanFolder(const std::string& folder) {
  std::error_code ec;
  // A folder that is not there yet is accepted, since MakePlanFolder makes it; an error from
  // exists counts as absent.
  if (!folder.empty() && fs::exists(platform::PathOf(folder), ec) &&
      !fs::is_directory(platform::PathOf(folder), ec)) {
    return Status::Error("cannot write the disc plans into '" + folder + "': it is not a folder");
  }
  return Status::Ok();
}

Status MakePlanFolder(const std::string& folder) {
  if (folder.empty()) return Status::Ok();
  std::error_code ec;
  fs::create_directories(platform::PathOf(folder), ec);
  // create_directories fails when a file stands in the way; is_directory is checked as well, and
  // on success it clears ec, so the message then says the path is not a folder.
  if (ec || !fs::is_directory(platform::PathOf(folder), ec)) {
    return Status::Error("cannot write the disc plans into '" + folder +
                         "': " + (ec ? ec.message() : "it is not a folder"));
  }
  return Status::Ok();
}

// The disc index is zero-based, so d = 0 gives "QMT Disc 1.toc".
std::string TocName(std::size_t d) { return "QMT Disc " + std::to_string(d + 1) + ".toc"; }
std::string CueName(std::size_t d) { return "QMT Disc " + std::to_string(d + 1) + ".cue"; }

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : platform::NameOf(platform::PathOf(folder) / platform::PathOf(name));
}

Status WriteDiscFiles(const DiscSet& set, std::size_t d) {
  std::vector<std::string> names;
  for (std::size_t i : set.plan.discs[d].tracks) names.push_back(set.tracks[i].name);
  Status s = WriteText(InFolder(set.folder, TocName(d)), TocText(names, kSeparator));
  // The CUE sheet is written only after the TOC file was written.
  if (s.ok) s = WriteText(InFolder(set.folder, CueName(d)), CueText(names, kSeparator));
  return s;
}

std::string PlanHeading(const DiscSet& set) {
  const std::size_t n = set.plan.discs.size();
  return std::to_string(n) + " disc" + (n == 1 ? "" : "s") + " of " + set.size.text + " minutes (" +
         std::to_string(set.capacity) + " sectors of tracks each):";
}

std::vector<std::string> DiscLines(const DiscSet& set, std::size_t d) {
  const track::PlannedDisc& disc = set.plan.discs[d];
  // first and last are one-based track numbers: disc.tracks {3, 4, 5} gives "tracks 4 to 6", read
  // back from tracks[3] and tracks[5]. This relies on each planned disc holding at least one
  // track.
  const std::size_t first = disc.tracks.front() + 1, last = disc.tracks.back() + 1;
  const bool one = first == last;
  std::vector<std::string> lines;
  lines.push_back("disc " + std::to_string(d + 1) + ": track" + (one ? "" : "s") + " " +
                  std::to_string(first) + (one ? "" : " to " + std::to_string(last)) + " (" +
                  set.tracks[first - 1].path + (one ? "" : " to " + set.tracks[last - 1].path) + "), " +
                  track::PlayTime(disc.sectors) + ", " + std::to_string(disc.sectors) + " of " +
                  std::to_string(set.capacity) + " sectors");
  const std::string toc = TocName(d), cue = CueName(d);
  lines.push_back("  written: " + InFolder(set.folder, toc) + " and " + InFolder(set.folder, cue));
  std::vector<std::string> paths;
  for (std::size_t i : disc.tracks) paths.push_back(set.tracks[i].path);
  for (std::string& line : BurnLines(set.folder, toc, cue, paths)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace disc
