/*
 * Turns the sizes of the written tracks into warnings about burning them on CDs. WarnAboutDiscs
 * reads each track file's size and converts it to a record count. DiscWarnings turns each count
 * into sectors, asks PlanDiscs to pack them into discs of the default length, and writes one line
 * for each obstacle: the plan's too-short and too-long tracks, more than 99 tracks, and more than
 * one disc. NameRuns shortens lists of tracks, and Suggestion adds a nearby frames-per-track value
 * where one exists.
 */
#include "driver/disc_warnings.h"

#include "platform/file_names.h"
#include "track/cd_layout.h"
#include "track/frame_record.h"
#include "track/track_file.h"

namespace driver {
namespace {

// "QMT Track 01.wav" to "QMT Track 03.wav", "QMT Track 07.wav"
std::string NameRuns(const std::vector<std::size_t>& indices) {
  // Indices are zero-based and taken as ascending, and TrackName takes one-based numbers: {0, 1,
  // 2, 6} gives "QMT Track 01.wav" to "QMT Track 03.wav", "QMT Track 07.wav".
  std::string text;
  for (std::size_t i = 0; i < indices.size();) {
    std::size_t j = i;
    while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += "\"" + TrackName(static_cast<int>(indices[i] + 1)) + "\"";
    if (j > i) text += " to \"" + TrackName(static_cast<int>(indices[j] + 1)) + "\"";
    i = j + 1;
  }
  return text;
}

// `used` is the frames-per-track value the run cut at. NearbyFramesPerTrack may offer a value
// below, above, both or neither.
std::string Suggestion(std::int64_t frames, std::int64_t used, std::uint64_t capacity) {
  const track::NearbyChoices c = track::NearbyFramesPerTrack(
      static_cast<std::uint64_t>(frames), static_cast<std::uint64_t>(used), capacity);
  // With no choice, nothing is appended and the warning ends without advice.
  if (!c.below && !c.above) return "";
  std::string text = "; ";
  if (c.below && c.above) {
    text += std::to_string(*c.below) + " or " + std::to_string(*c.above);
  } else {
    // Only one side exists here, so that one value is printed alone.
    text += std::to_string(c.below ? *c.below : *c.above);
  }
  return text + " frames per track would avoid it (540 is a minute a track)";
}

}  // namespace

std::vector<std::string> DiscWarnings(std::span<const std::uint64_t> track_records,
                                      std::int64_t frames, std::int64_t frames_per_track) {
  std::vector<std::string> lines;
  if (track_records.empty()) return lines;
  // The plan is always made against the default disc length, whatever length a run asked for.
  const std::uint64_t capacity = track::DiscCapacity(track::kDefaultDiscMinutes);
  std::vector<std::uint64_t> sectors;
  std::uint64_t total = 0;
  for (std::uint64_t r : track_records) {
    sectors.push_back(track::SectorsForRecords(r));
    // The sector total feeds only PlayTime in the many-discs line.
    total += sectors.back();
  }
  const track::DiscPlan plan = track::PlanDiscs(sectors, capacity);
  // With no per-track cut the whole movie is one track, so its length in frames is the value used.
  const std::int64_t used = frames_per_track > 0 ? frames_per_track : frames;
  if (!plan.too_short.empty()) {
    // The verb agrees with the count.
    const bool one = plan.too_short.size() == 1;
    lines.push_back(NameRuns(plan.too_short) + (one ? " is" : " are") +
                    " shorter than 4 seconds (" + std::to_string(track::MinRecordsPerTrack()) +
                    " frames), too short to burn on an audio CD" +
                    Suggestion(frames, used, capacity));
  }
  if (!plan.too_long.empty()) {
    lines.push_back(NameRuns(plan.too_long) + (plan.too_long.size() == 1 ? " is" : " are") +
                    " longer than an 80-minute disc holds (" +
                    std::to_string(track::MaxRecordsPerTrack(capacity)) + " frames)" +
                    Suggestion(frames, used, capacity));
  }
  // Checked on the number of tracks, apart from how the plan splits them over discs.
  if (track_records.size() > track::kMaxTracksPerDisc) {
    lines.push_back(std::to_string(track_records.size()) +
                    " tracks were written; an audio CD holds at most 99");
  }
  // Printed only when the plan needs more than one disc; a plan that fits one disc adds nothing
  // here.
  if (plan.discs.size() > 1) {
    lines.push_back("the tracks play " + track::PlayTime(total) + " and need " +
                    std::to_string(plan.discs.size()) +
                    " discs of 80 minutes ('kestrix-inspect disc' plans them and writes what "
                    "burns them)");
  }
  return lines;
}

void WarnAboutDiscs(const TrackRun& run) {
  const std::int64_t per_track = run.frames_per_track > 0 ? run.frames_per_track : 0;
  std::int64_t tracks = 1;
  // Ceiling division: 130 frames at 60 a track give (130 + 59) / 60 = 3 tracks. Without a cut, or
  // with no frames, there is one track.
  if (per_track > 0 && run.frames > 0) tracks = (run.frames + per_track - 1) / per_track;
  std::vector<std::uint64_t> records;
  for (std::int64_t t = 1; t <= tracks; ++t) {
    const std::optional<std::uint64_t> length = platform::FileSize(TrackPath(run.directory, static_cast<int>(t)));
    // A track whose size cannot be read is left out, so it adds no records and no sectors.
    if (!length) continue;
    const std::uint64_t size = *length;
    // Whole records after the fixed first-record offset, rounded down; a file shorter than that
    // offset counts as zero records.
    records.push_back(size < track::kFirstRecordOffset
                          ? 0
                          : (size - track::kFirstRecordOffset) / track::kRecordBytes);
  }
  for (const std::string& line : DiscWarnings(records, run.frames, run.frames_per_track)) {
    Complain(line);
  }
}

}  // namespace driver
