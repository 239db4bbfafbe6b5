// kestrix-inspect check: find and verify every frame record of the tracks.
#include <cstdio>
#include <string>

#include "disc/check.h"
#include "disc/track_order.h"
#include "inspect/command.h"
#include "platform/console_text.h"

namespace inspect {
namespace {

// The exit statuses listed here are those RunCheck returns: kExitOk, kExitDamaged and kExitError.
constexpr const char* kCheckHelp =
    "usage: kestrix-inspect check INPUT...\n"
    "\n"
    "Finds every frame record by its sync pattern, so tracks ripped with an offset\n"
    "(bytes added in front or cut from the start), with another header or none, or\n"
    "with damage are still read. An input is a track file, a CUE sheet with its\n"
    "BINARY or MOTOROLA image (one file or one per track), or a raw .bin image in\n"
    "either byte order. The inputs are read as one stream, as a disc plays them, so\n"
    "a record that a drive's read offset moved across the boundary between two\n"
    "ripped tracks is found whole; the silence between tracks is not damage, and\n"
    "the read offset seen at the boundaries is reported.\n"
    "\n"
    "Verifies each record's sync, index and fill groups and the WAV header, and\n"
    "prints per track where the records start, the damaged ones, and any gaps\n"
    "between records. A record cut off by the read offset at the very start or end\n"
    "of the disc is reported and counts as damaged. Header mismatches are reported\n"
    "but do not change the exit status, since ripped tracks often carry a header of\n"
    "their own.\n"
    "\n"
    "exit status: 0 when every record of every track is whole and there are no gaps,\n"
    "1 when something is damaged or missing, 2 when an input cannot be read.\n";

// An empty argument list is refused before any input is opened, with exit status 2 like any usage
// error.
int RunCheck(const Options& o) {
  if (o.positional.empty()) {
    PrintError("no input given (see 'kestrix-inspect check --help')");
    return kExitError;
  }
  // An input that cannot be read is reported and the others still checked;
  // the frame numbers after it are then uncertain, which the exit status
  // (2) says.
  disc::CheckReport report;
  // The inputs are checked in the order OrderTracks gives, not as they were typed, because
  // CheckTracks reads them as one stream.
  const Status s = disc::CheckTracks(OrderTracks(o.positional), &report);
  // The problems are printed before the status is looked at, so each unreadable input is named
  // even when CheckTracks then fails as a whole.
  for (const std::string& p : report.problems) PrintError(p);
  if (!s.ok) {
    PrintError(s.message);
    return kExitError;
  }
  // The report and summary go to standard output and the errors to standard error, so the report
  // can be redirected apart from the messages.
  for (const std::string& line : report.lines) platform::PrintF(stdout, "%s\n", line.c_str());
  platform::PrintF(stdout, "%s\n", report.Summary().c_str());
  // Problems outrank damage: a run with one unreadable input and some damaged records exits 2, not
  // 1.
  if (!report.problems.empty()) return kExitError;
  return report.all_whole() ? kExitOk : kExitDamaged;
}

}  // namespace

// Ties the name "check" to its help text and to RunCheck for the subcommand table.
const Command kCheckCommand = {"check", kCheckHelp, RunCheck};

}  // namespace inspect
