// kestrix-inspect disc: plans the audio CDs for the tracks and writes what
// burns each one (a cdrdao TOC file and a CUE sheet).
#include <cstdio>
#include <string>
#include <vector>

#include "disc/burn_advice.h"
#include "disc/plan.h"
#include "disc/track_order.h"
#include "inspect/command.h"
#include "platform/console_text.h"

namespace inspect {
namespace {

// Printed by Main for 'disc --help'. The exit statuses it names are RunDisc's returns: 1 is
// kExitDamaged, from a refused plan, and 2 is kExitError, from an unreadable track or a bad
// argument.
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

// The steps run in a fixed order: arguments, the folder check, the plan, making the folder, then
// each disc's files. A refused or unreadable plan therefore leaves no folder and no files behind.
int RunDisc(const Options& o) {
  if (o.positional.empty()) {
    PrintError("no track given (see 'kestrix-inspect disc --help')");
    return kExitError;
  }
  disc::DiscSize size;
  // Without --minutes, the default-constructed DiscSize is used. A value such as "80min" fails
  // ParseDiscSize and is refused before any track is read.
  if (o.minutes) {
    auto m = disc::ParseDiscSize(*o.minutes);
    if (!m) {
      PrintError("--minutes: '" + *o.minutes + "' is not a positive number of minutes");
      return kExitError;
    }
    size = *m;
  }
  const std::string& dir = o.output;
  // This only checks the path and makes nothing. A plain file at DIR is refused here, before the
  // tracks are planned.
  Status s = disc::CheckPlanFolder(dir);
  if (!s.ok) {
    PrintError(s.message);
    return kExitError;
  }

  // Every error is printed before the outcome is looked at, so each bad track is named. Unreadable
  // is tested first, so it decides the status when both kinds occur.
  const disc::DiscSet set = disc::PlanDiscSet(OrderTracks(o.positional), size, dir);
  for (const std::string& e : set.errors) PrintError(e);
  if (set.outcome == disc::PlanOutcome::kUnreadable) return kExitError;
  if (set.outcome == disc::PlanOutcome::kRefused) return kExitDamaged;

  // The folder, made as `mkdir -p` makes it, once there is a plan to write.
  s = disc::MakePlanFolder(dir);
  if (!s.ok) {
    PrintError(s.message);
    return kExitError;
  }
  platform::PrintF(stdout, "%s\n", disc::PlanHeading(set).c_str());
  // Each disc's files are written before its lines are printed. A failed write stops the loop, and
  // the discs before it keep their files and printed lines.
  for (std::size_t d = 0; d < set.plan.discs.size(); ++d) {
    s = disc::WriteDiscFiles(set, d);
    if (!s.ok) {
      PrintError(s.message);
      return kExitError;
    }
    for (const std::string& line : disc::DiscLines(set, d)) platform::PrintF(stdout, "%s\n", line.c_str());
  }
  platform::PrintF(stdout, "%s\n", disc::BurnClosingLine());
  return kExitOk;
}

}  // namespace

// Main finds this entry by comparing the subcommand with "disc".
const Command kDiscCommand = {"disc", kDiscHelp, RunDisc};

}  // namespace inspect
