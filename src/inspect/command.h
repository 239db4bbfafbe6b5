// What every kestrix-inspect subcommand shares: the parsed command line,
// the exit statuses, and small helpers that open the tracks and report.
//
// Each subcommand lives in its own file (check_command.cpp, ...) and is
// reached through the Command table in main.cpp. A Run function returns the
// process's exit status; it prints its own messages, failures on standard
// error prefixed "kestrix-inspect: ".
#ifndef KESTRIX_INSPECT_COMMAND_H_
#define KESTRIX_INSPECT_COMMAND_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/disc_names.h"
#include "inspect/mosaic.h"
#include "inspect/sound_format.h"
#include "inspect/track_set.h"
#include "track/frame_record.h"

namespace inspect {

constexpr int kExitOk = 0;
constexpr int kExitDamaged = 1;  // check: some record is not whole
constexpr int kExitError = 2;    // bad usage, unreadable input, failed output

struct Options {
  std::string command;
  std::vector<std::string> positional;
  std::string output;
  bool mosaic = false;
  bool help = false;
  std::optional<std::uint64_t> every, start, count;
  int columns = 5;
  SoundFormat format;
  std::optional<std::string> minutes;  // disc: --minutes as given
};

// One subcommand: its name, its --help text and what runs it.
struct Command {
  const char* name;
  const char* help;
  int (*run)(const Options&);
};

extern const Command kCheckCommand;
extern const Command kFrameCommand;
extern const Command kSheetCommand;
extern const Command kSoundCommand;
extern const Command kMovieCommand;
extern const Command kDiscCommand;

// The whole program: picks the subcommand and runs it; the exit status.
// Arguments are UTF-8 (main_win32.cpp converts Windows' UTF-16 ones).
int Main(int argc, char** argv);

// "kestrix-inspect: message" on standard error.
void PrintError(const std::string& message);

// A whole decimal number, or nothing.
std::optional<std::uint64_t> ParseNumber(std::string_view s);

// Parses the arguments after the subcommand. Returns false (after printing
// why) on a bad option.
bool ParseOptions(int argc, char** argv, Options* o);

// A percentage on stderr while long work runs, only when stderr is a
// terminal; Done() clears the line.
class Progress {
 public:
  Progress(const char* what, std::uint64_t total);
  void Step(std::uint64_t done);
  void Done();

 private:
  const char* what_;
  std::uint64_t total_;
  bool shown_;
  int last_ = -1;
};

// Picture of one record, rebuilt or as a mosaic.
void RenderRecord(const track::RecordBytes& record, bool mosaic, RgbPicture* rgb);

// Each prints why and returns false when its condition fails.
bool NeedOutput(const Options& o);
// OpenTracks reads kestrix's own tracks in the order of their numbers
// (inspect/track_order.h).
bool OpenTracks(const std::vector<std::string>& paths, TrackSet* set);
bool NeedFrames(const TrackSet& set);

}  // namespace inspect

#endif  // KESTRIX_INSPECT_COMMAND_H_
