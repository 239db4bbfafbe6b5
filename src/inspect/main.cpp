// kestrix-inspect: check, preview and recover what goes on the disc.
//
// Reads only the track files kestrix writes (or tracks ripped back from a
// disc). This file picks the subcommand; each has its own file
// (check_command.cpp, frame_command.cpp, ...).
#include <cstdio>
#include <string>

#include "inspect/command.h"

namespace inspect {
namespace {

// Printed to stderr, with an error status, when no subcommand is given, and to stdout for --help,
// -h or help.
constexpr const char* kUsage =
    "usage: kestrix-inspect SUBCOMMAND [options] TRACK...\n"
    "\n"
    "Checks and previews the tracks kestrix writes (\"QMT Track 01.wav\", ...) before\n"
    "they are burnt, plans the discs, and gets the movie back from tracks ripped\n"
    "from a disc. A TRACK may also be a CUE sheet with its .bin image, or a raw .bin\n"
    "image (not for disc). The inputs are read as one stream, as a disc plays them;\n"
    "frames are numbered from 0 across them in the order given, with each folder's\n"
    "\"QMT Track N.wav\" files in the order of N (a shell lists \"QMT Track 100.wav\"\n"
    "before \"QMT Track 11.wav\").\n"
    "\n"
    "subcommands:\n"
    "  check TRACK...                       find and verify every frame record\n"
    "  frame TRACK... N -o out.png [--mosaic]\n"
    "                                       the picture of frame N as a PNG\n"
    "  sheet TRACK... -o sheet.png [--every K] [--columns C]\n"
    "                                       a contact sheet of every K-th frame\n"
    "  sound TRACK... -o sound.wav [--format F]\n"
    "                                       the movie's sound as a WAV file\n"
    "  movie TRACK... -o rebuilt.avi [--format F]\n"
    "                                       an uncompressed AVI of pictures and sound\n"
    "  disc TRACK... [--minutes M] [-o DIR]\n"
    "                                       plan the discs and write their TOC and CUE files\n"
    "\n"
    "Run 'kestrix-inspect SUBCOMMAND --help' for more on one subcommand,\n"
    "'kestrix-inspect --version' for the version.\n";

}  // namespace

// argv[1] picks the subcommand. Help and --version are answered before any option is parsed.
int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitError;
  }
  Options o;
  o.command = argv[1];
  if (o.command == "--help" || o.command == "-h" || o.command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (o.command == "--version") {
    std::printf("kestrix-inspect %s\n", KESTRIX_VERSION);
    return kExitOk;
  }
  // The first entry whose name equals argv[1] wins. Its options are parsed only once it matches,
  // and its own --help is answered before it runs.
  const Command* const kCommands[] = {
      &kCheckCommand, &kFrameCommand, &kSheetCommand, &kSoundCommand, &kMovieCommand, &kDiscCommand,
  };
  for (const Command* c : kCommands) {
    if (o.command != c->name) continue;
    if (!ParseOptions(argc, argv, &o)) return kExitError;
    if (o.help) {
      std::fputs(c->help, stdout);
      return kExitOk;
    }
    return c->run(o);
  }
  // Reached only when no entry's name matched.
  PrintError("unknown subcommand '" + o.command + "' (see 'kestrix-inspect --help')");
  return kExitError;
}

}  // namespace inspect
