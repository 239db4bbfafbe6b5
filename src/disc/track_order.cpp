/*
 * Reorders track paths so that each folder's numbered "QMT Track N.wav" files come out by N. First
 * every numbered path is recorded with its folder and argument position. A second pass then walks
 * the arguments: other paths are kept where they are, and the first numbered path of each folder
 * emits that folder's whole group, sorted. Later members of an already emitted folder are skipped.
 */
#include "disc/track_order.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/file_names.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

// N of a name "QMT Track N.wav" (digits only), or nothing.
std::optional<std::uint64_t> TrackNumber(const std::string& path) {
  constexpr std::string_view kPrefix = "QMT Track ", kSuffix = ".wav";
  const std::string name = platform::NameOf(platform::PathOf(path).filename());
  // The name must be longer than prefix plus suffix, so at least one character lies between them.
  if (name.size() <= kPrefix.size() + kSuffix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
      name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return std::nullopt;
  const std::string_view digits =
      std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // Nine digits at most keeps n below 10^9, so the accumulation cannot overflow; leading zeros are
  // accepted, and "QMT Track 007.wav" gives 7.
  if (digits.size() > 9) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = 10 * n + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

std::string FolderOf(const std::string& path) {
  const fs::path folder = platform::PathOf(path).parent_path().lexically_normal();
  // A bare file name has an empty parent and maps to ".", the same folder as "./name", whose
  // parent normalizes to ".".
  return folder.empty() ? std::string(".") : platform::NameOf(folder);
}

struct Numbered {
  std::string folder;
  std::uint64_t number;
  std::size_t given;  // place in the arguments, to keep equal numbers in order
};

}  // namespace

std::vector<std::string> OrderTracks(const std::vector<std::string>& paths) {
  std::vector<Numbered> tracks;
  for (std::size_t k = 0; k < paths.size(); ++k)
    if (const auto n = TrackNumber(paths[k])) tracks.push_back({FolderOf(paths[k]), *n, k});

  std::vector<std::string> ordered;
  ordered.reserve(paths.size());
  std::vector<std::string> folders_done;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (!TrackNumber(paths[k])) {
      ordered.push_back(paths[k]);
      continue;
    }
    // The first track of a folder brings every track of that folder.
    const std::string folder = FolderOf(paths[k]);
    // This folder's tracks were all emitted at its first track, so this one is already placed.
    if (std::find(folders_done.begin(), folders_done.end(), folder) != folders_done.end()) continue;
    folders_done.push_back(folder);
    std::vector<Numbered> mine;
    for (const Numbered& t : tracks)
      if (t.folder == folder) mine.push_back(t);
    // The sort is stable, so two paths with the same number keep their argument order: "QMT Track
    // 2.wav" given twice stays in the order given.
    std::stable_sort(mine.begin(), mine.end(),
                     [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
    // Example: "x.cue", "d/QMT Track 100.wav", "d/QMT Track 11.wav" come out as "x.cue", then 11,
    // then 100.
    for (const Numbered& t : mine) ordered.push_back(paths[t.given]);
  }
  return ordered;
}

}  // namespace disc
