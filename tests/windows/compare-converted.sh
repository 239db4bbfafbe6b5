#!/usr/bin/env bash
# Runs the Windows download (unzipped: kestrix.exe, kestrix-inspect.exe, the
# converter and FFmpeg DLLs) under Wine beside the Linux build, over movies
# as people have them, and compares what they give:
#  - kestrix: the exit status, standard output (the "Done in" line aside),
#    standard error, and the tracks (compare_tracks.py: pictures byte for
#    byte, sound bytes the same or, in at most 1 in 10,000, one apart);
#  - kestrix-inspect check and disc on the Windows tracks against the Linux
#    build's on its own: the same report, the same TOC and CUE files (the
#    lines that say how to burn differ by design: a CUE sheet on Windows);
#    planned into a folder (disc -o), the same TOC file, and a CUE sheet
#    that names the track with Windows' separator ("..\QMT Track 01.wav");
#    frame, sheet, sound and movie: the same files;
#  - movies dropped on kestrix.exe (the program alone on its console, as
#    Explorer starts it; run in tmux when it is there), made into discs as
#    `kestrix --discs` makes them: a movie with chapters, its tracks and
#    disc plans in "<movie> tracks" beside it; two episodes dropped together
#    in the wrong order, one set in the first one's folder, in name order;
#    each the same as the Linux build's --discs run, and the window shows
#    the summary and waits for Enter; a folder dropped is refused and leaves
#    no "<folder> tracks".
#
#   compare-converted.sh <unzipped folder> <linux build folder> <work dir>
#
# The caller sets WINEPREFIX; the rest of Wine's environment is set here.
set -euo pipefail

if (( $# != 3 )); then
  echo "usage: compare-converted.sh <unzipped folder> <linux build folder> <work dir>" >&2
  exit 2
fi
windows=$(realpath "$1")
linux_kestrix=$(realpath "$2/kestrix")
linux_inspect=$(realpath "$2/src/inspect/kestrix-inspect")
work=$3
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${WINEPREFIX:-} ]]; then
  echo "compare-converted.sh: set WINEPREFIX to the Wine prefix to run in" >&2
  exit 2
fi
export WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$work"
mkdir -p "$work/movies"
work=$(realpath "$work")
movies=$work/movies
failures=0

# ---- the movies -------------------------------------------------------------

# movie <file> <seconds> <picture source> <sound source> <ffmpeg output options...>
movie() {
  local file=$1 seconds=$2 picture=$3 sound=$4
  shift 4
  ffmpeg -nostdin -v error -y -f lavfi -i "$picture" -f lavfi -i "$sound" -t "$seconds" \
    -map 0:v -map 1:a "$@" "$movies/$file"
}

echo "making the movies"
stereo48=sine=frequency=440:sample_rate=48000
movie mp4-h264-aac.mp4 6 testsrc2=size=640x360:rate=24000/1001 "$stereo48" \
  -c:v libx264 -preset veryfast -bf 3 -c:a aac -ac 2
# libxvid stores B-frames packed into the chunk before them in an AVI.
movie xvid-mp3.avi 6 testsrc2=size=512x384:rate=25 sine=frequency=440:sample_rate=44100 \
  -c:v libxvid -bf 2 -q:v 4 -c:a libmp3lame -ac 2
movie mkv-hevc10-opus.mkv 4 testsrc2=size=480x270:rate=30 "$stereo48" \
  -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params log-level=error -c:a libopus -ac 2
movie webm-av1-opus.webm 3 testsrc2=size=320x240:rate=24 "$stereo48" \
  -c:v libaom-av1 -cpu-used 8 -row-mt 1 -b:v 300k -c:a libopus -ac 2
movie ts-mpeg2-mp2.ts 5 testsrc2=size=720x576:rate=25 sine=frequency=440:sample_rate=48000 \
  -c:v mpeg2video -bf 2 -q:v 4 -c:a mp2 -b:a 192k -ac 2
movie wmv2-wmav2.wmv 5 testsrc2=size=320x240:rate=15 sine=frequency=440:sample_rate=44100 \
  -c:v wmv2 -q:v 4 -c:a wmav2 -ac 2
movie phone.mov 4 testsrc2=size=640x360:rate=30 "$stereo48" \
  -c:v libx264 -preset veryfast -bf 2 -c:a aac -ac 1
# A phone's rotation: this ffmpeg writes none, so the picture track's matrix
# is turned by hand (the first identity matrix after 'tkhd').
perl -0777 -pi -e 's/(tkhd.*?)\x00\x01\x00\x00\x00{12}\x00\x01\x00\x00\x00{12}\x40\x00\x00\x00/
  $1 . pack("N9", 0, 0x10000, 0, 0xFFFF0000, 0, 0, 0, 0, 0x40000000)/se' "$movies/phone.mov"
movie vfr.mkv 5 testsrc2=size=320x240:rate=25 "$stereo48" \
  -vf "settb=1/1000,setpts='(N*0.06+0.02*mod(N*N\\,3)+if(gte(N\\,40)\\,0.5\\,0))/TB'" \
  -fps_mode vfr -enc_time_base 1:1000 -c:v libx264 -preset veryfast -bf 2 -c:a aac -ac 2
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -itsoffset 1.3 \
  -f lavfi -i "$stereo48" -t 5 -map 0:v -map 1:a -c:v libx264 -preset veryfast -c:a aac -ac 2 \
  "$movies/sound-late.mp4"
# A name no ANSI code page spells, converted and prepared.
movie "映画 Café.mkv" 4 testsrc2=size=640x360:rate=25 "$stereo48" \
  -c:v libx264 -preset veryfast -bf 2 -c:a aac -ac 2
movie "映画 Café prepared.avi" 3 testsrc2=size=432x160:rate=9 sine=frequency=440:sample_rate=8820 \
  -c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 2

# Text subtitles, drawn with libass in the download's own font: a SubRip
# stream with accents, ligatures and two lines, burnt in with --subtitles 1.
# (Italics and right-to-left Arabic and Hebrew come out a little
# differently from Debian 13's newer libass, FreeType and HarfBuzz than
# from the download's, Debian 12's, so they are left out here; against
# Debian 12's own Linux build they are the same.)
cat >"$work/subtitles.srt" <<'SRT'
1
00:00:00,300 --> 00:00:01,800
Ça va? Überall – naïve «déjà»

2
00:00:01,900 --> 00:00:03,500
A second cue, plain,
over two lines: fi ffl 0123456789
SRT
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i "$stereo48" \
  -i "$work/subtitles.srt" -t 4 -map 0:v -map 1:a -map 2 -c:v libx264 -preset veryfast -c:a aac \
  -c:s srt -metadata:s:s:0 language=eng "$movies/subtitles.mkv"

# The XviD movie must really hold packed B-frames (FFmpeg's decoder says so).
if ! ffmpeg -nostdin -v info -i "$movies/xvid-mp3.avi" -f null - 2>&1 | grep -qi "packed B-frames"; then
  echo "UNEXPECTED: xvid-mp3.avi holds no packed B-frames"
  failures=$((failures + 1))
fi

# ---- kestrix ----------------------------------------------------------------

# run_windows <dir> <program> <args...>: a program of the download under
# Wine in <dir>, its output in <dir>/stdout and <dir>/stderr; its status.
# A run that lost its connection to the Wine server says nothing about the
# program, so it is started again in an emptied folder, twice at most.
run_windows() {
  local dir=$1 program=$2 status attempt
  shift 2
  for attempt in 1 2 3; do
    status=0
    (cd "$dir" && timeout 300 wine "$windows/$program" "$@" >stdout 2>stderr </dev/null) || status=$?
    grep -q '^wine client error' "$dir/stderr" || break
    echo "    (Wine lost its server; running again)" >&2
    find "$dir" -mindepth 1 -delete
  done
  return "$status"
}

# same_output <what> <windows file> <linux file>: prints the difference.
same_output() {
  if cmp -s "$2" "$3"; then return 0; fi
  echo "    $1 differs:"
  diff <(tr '\r' '\n' <"$2") <(tr '\r' '\n' <"$3") | head -6 | sed 's/^/      /'
  return 1
}

# convert <movie> <frames per track> [options...]: both builds in fresh
# folders.
convert() {
  local movie=$1 per_track=$2 dir=$work/runs/$1
  shift 2
  mkdir -p "$dir/windows" "$dir/linux"
  local windows_status=0 linux_status=0 differs=0
  run_windows "$dir/windows" kestrix.exe "$@" "$movies/$movie" "$per_track" || windows_status=$?
  (cd "$dir/linux" && "$linux_kestrix" "$@" "$movies/$movie" "$per_track" >stdout 2>stderr </dev/null) ||
    linux_status=$?
  if (( windows_status != linux_status )); then
    echo "    exit status: windows $windows_status, linux $linux_status"
    differs=1
  fi
  local side
  for side in windows linux; do
    grep -av '^Done in [0-9]* seconds$' "$dir/$side/stdout" >"$dir/$side/stdout.kept" || true
  done
  same_output "standard output" "$dir/windows/stdout.kept" "$dir/linux/stdout.kept" || differs=1
  same_output "standard error" "$dir/windows/stderr" "$dir/linux/stderr" || differs=1
  python3 "$here/compare_tracks.py" "$dir/windows" "$dir/linux" || differs=1
  if (( differs )); then
    echo "DIFFERENT: $movie"
    failures=$((failures + 1))
  else
    echo "same:      $movie"
  fi
}

# inspect <movie>: check and disc over the tracks each build wrote, run in
# the tracks' own folder (the plans then name the tracks alike).
inspect() {
  local movie=$1 dir=$work/runs/$1 differs=0 windows_status linux_status command
  for command in check disc; do
    windows_status=0
    linux_status=0
    (cd "$dir/windows" && timeout 120 wine "$windows/kestrix-inspect.exe" "$command" "QMT Track "*.wav \
       >"../$command-windows.stdout" 2>"../$command-windows.stderr" </dev/null) || windows_status=$?
    (cd "$dir/linux" && "$linux_inspect" "$command" "QMT Track "*.wav \
       >"../$command-linux.stdout" 2>"../$command-linux.stderr" </dev/null) || linux_status=$?
    if (( windows_status != linux_status )); then
      echo "    inspect $command: exit status windows $windows_status, linux $linux_status"
      differs=1
    fi
    same_output "inspect $command's standard error" "$dir/$command-windows.stderr" "$dir/$command-linux.stderr" ||
      differs=1
  done
  same_output "inspect check's report" "$dir/check-windows.stdout" "$dir/check-linux.stdout" || differs=1
  # The disc plans: the same discs and files; Windows says to burn the CUE
  # sheet where Linux gives burn commands.
  local burn='^(  burn:|    or:|burn disc-at-once)'
  grep -avE "$burn" "$dir/disc-windows.stdout" >"$dir/disc-windows.plan" || true
  grep -avE "$burn" "$dir/disc-linux.stdout" >"$dir/disc-linux.plan" || true
  same_output "inspect disc's plan" "$dir/disc-windows.plan" "$dir/disc-linux.plan" || differs=1
  # A plan the Linux build refuses (a track too short) must be refused alike,
  # with the same words: compared above.
  local file
  for file in "$dir/linux/"*.toc "$dir/linux/"*.cue; do
    [[ -e $file ]] || continue
    same_output "$(basename "$file")" "$dir/windows/$(basename "$file")" "$file" || differs=1
  done
  # Planned into a folder (-o), the plans name the track by its path from
  # there: the same TOC file (cdrdao reads '/' everywhere) and a CUE sheet
  # with Windows' own separator. The first track alone lasts long enough.
  local plan_windows_status=0 plan_linux_status=0
  (cd "$dir/windows" && timeout 120 wine "$windows/kestrix-inspect.exe" disc "QMT Track 01.wav" -o plan \
     >"../disc-o-windows.stdout" 2>"../disc-o-windows.stderr" </dev/null) || plan_windows_status=$?
  (cd "$dir/linux" && "$linux_inspect" disc "QMT Track 01.wav" -o plan \
     >"../disc-o-linux.stdout" 2>"../disc-o-linux.stderr" </dev/null) || plan_linux_status=$?
  if (( plan_windows_status != 0 || plan_linux_status != 0 )); then
    echo "    inspect disc -o plan: exit status windows $plan_windows_status, linux $plan_linux_status"
    sed 's/^/      /' "$dir/disc-o-windows.stderr" "$dir/disc-o-linux.stderr"
    differs=1
  else
    grep -avE "$burn" "$dir/disc-o-windows.stdout" | tr '\\' '/' >"$dir/disc-o-windows.plan" || true
    grep -avE "$burn" "$dir/disc-o-linux.stdout" >"$dir/disc-o-linux.plan" || true
    same_output "inspect disc -o's plan" "$dir/disc-o-windows.plan" "$dir/disc-o-linux.plan" || differs=1
    same_output "plan/QMT Disc 1.toc" "$dir/windows/plan/QMT Disc 1.toc" "$dir/linux/plan/QMT Disc 1.toc" ||
      differs=1
    if ! grep -aqF 'FILE "..\QMT Track 01.wav" WAVE' "$dir/windows/plan/QMT Disc 1.cue"; then
      echo "    plan/QMT Disc 1.cue on Windows does not name the track as ..\\QMT Track 01.wav:"
      sed 's/^/      /' "$dir/windows/plan/QMT Disc 1.cue"
      differs=1
    fi
    tr '\\' '/' <"$dir/windows/plan/QMT Disc 1.cue" >"$dir/disc-o-windows.cue"
    same_output "plan/QMT Disc 1.cue, its separators aside" "$dir/disc-o-windows.cue" \
      "$dir/linux/plan/QMT Disc 1.cue" || differs=1
  fi
  if (( linux_status == 0 )) &&
     { ! grep -q '^  burn: open "QMT Disc 1\.cue" in a burning program' "$dir/disc-windows.stdout" ||
       ! grep -q 'disc-at-once (DAO or SAO)' "$dir/disc-windows.stdout"; }; then
    echo "    inspect disc on Windows does not say how to burn the CUE sheet disc-at-once:"
    sed 's/^/      /' "$dir/disc-windows.stdout"
    differs=1
  fi
  # The other subcommands' files: the pictures are the same bytes; the
  # sound and the movie when the tracks are (their sound may differ by one).
  local sub same_tracks=1 name
  for name in "$dir/linux/"*.wav; do
    cmp -s "$name" "$dir/windows/$(basename "$name")" || same_tracks=0
  done
  for sub in "frame 20 -o frame.png" "sheet -o sheet.png" "sound -o sound.wav" "movie -o movie.avi"; do
    # shellcheck disable=SC2086
    set -- $sub
    local out=${*: -1}
    [[ $out == sound.wav || $out == movie.avi ]] && (( ! same_tracks )) && continue
    (cd "$dir/windows" && timeout 120 wine "$windows/kestrix-inspect.exe" "$1" "QMT Track "*.wav "${@:2}" \
       >/dev/null 2>&1 </dev/null) || { echo "    inspect $1 failed on Windows"; differs=1; }
    (cd "$dir/linux" && "$linux_inspect" "$1" "QMT Track "*.wav "${@:2}" >/dev/null 2>&1 </dev/null) ||
      { echo "    inspect $1 failed on Linux"; differs=1; }
    cmp -s "$dir/windows/$out" "$dir/linux/$out" || { echo "    inspect $1: $out differs"; differs=1; }
  done
  if (( differs )); then
    echo "DIFFERENT: kestrix-inspect on $movie"
    failures=$((failures + 1))
  else
    echo "same:      kestrix-inspect check, disc, frame, sheet, sound and movie on $movie"
  fi
}

echo "comparing kestrix.exe with the Linux build"
for m in mp4-h264-aac.mp4 xvid-mp3.avi mkv-hevc10-opus.mkv webm-av1-opus.webm ts-mpeg2-mp2.ts \
         wmv2-wmav2.wmv phone.mov vfr.mkv sound-late.mp4 "映画 Café.mkv" "映画 Café prepared.avi"; do
  convert "$m" 40
done
convert subtitles.mkv 40 --subtitles 1
echo "comparing kestrix-inspect.exe with the Linux build"
inspect mp4-h264-aac.mp4
inspect "映画 Café.mkv"

# ---- a movie dropped on kestrix.exe -----------------------------------------

# Runs kestrix.exe as Explorer starts it for things dropped on it, with
# their Windows names ($2 on): alone on the console tmux gives Wine. Waits
# for the window to ask for Enter, then presses it. Sets `screen` to what
# the window showed, `waited_for_enter` to 1 when the program had not ended
# before Enter, and `drop_status` to "status N". $1 names the run.
drop_on_kestrix() {
  local name=$1 session=kestrix-drop-$1-$$ ended=$drop/ended-$1 args="" waited=0
  shift
  for a in "$@"; do args+=" '$a'"; done
  tmux new-session -d -s "$session" -x 200 -y 100 \
    "cd / && WINEDEBUG=-all WINEPREFIX='$WINEPREFIX' WINEDLLOVERRIDES='mscoree,mshtml=' DISPLAY= \
     wine '$windows/kestrix.exe'$args; echo \"status \$?\" >'$ended'; sleep 600"
  until tmux capture-pane -t "$session" -p | grep -q "Press Enter to close this window" || (( waited >= 120 )); do
    sleep 1
    waited=$((waited + 1))
  done
  screen=$(tmux capture-pane -t "$session" -p)
  waited_for_enter=1
  [[ ! -e $ended ]] || waited_for_enter=0
  tmux send-keys -t "$session" Enter
  waited=0
  until [[ -e $ended ]] || (( waited >= 30 )); do sleep 1; waited=$((waited + 1)); done
  tmux kill-session -t "$session" 2>/dev/null || true
  drop_status=$(cat "$ended" 2>/dev/null || true)
}

# Reports a drop that did not go as expected ($1 says which).
drop_failed() {
  echo "UNEXPECTED: $1; the window showed:"
  sed 's/^/    /' <<<"$screen" | grep -v '^ *$'
  ls -la "$drop" | sed 's/^/    /'
  failures=$((failures + 1))
}

# same_discs <windows folder> <linux folder>: the same tracks (as
# compare_tracks.py allows) and the same TOC and CUE files.
same_discs() {
  local f ok=1
  python3 "$here/compare_tracks.py" "$1" "$2" || ok=0
  for f in "$2"/QMT\ Disc\ *; do
    cmp -s "$f" "$1/$(basename "$f")" || { echo "    $(basename "$f") differs"; ok=0; }
  done
  [[ -e "$2/QMT Disc 1.cue" ]] || ok=0
  (( ok ))
}

if command -v tmux >/dev/null; then
  drop=$work/drop
  mkdir -p "$drop"
  windows_drop="Z:${drop//\//\\}"

  echo "a movie with chapters dropped on kestrix.exe"
  printf ';FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=6000\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=6000\nEND=7000\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=7000\nEND=12000\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=12000\nEND=20000\n' \
    >"$work/chapters.meta"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "$stereo48" \
    -i "$work/chapters.meta" -t 20 -map 0:v -map 1:a -map_chapters 2 -c:v libx264 -preset veryfast \
    -c:a aac -ac 2 "$drop/Chapters.mkv"
  drop_on_kestrix chapters "$windows_drop\\Chapters.mkv"
  ok=$waited_for_enter
  grep -qF "The tracks are in \"$windows_drop\\Chapters tracks\"." <<<"$screen" || ok=0
  grep -qF "QMT Disc 1.cue" <<<"$screen" || ok=0
  [[ $drop_status == "status 0" ]] || ok=0
  mkdir -p "$drop/linux chapters"
  (cd "$drop/linux chapters" && "$linux_kestrix" --discs "$drop/Chapters.mkv" >/dev/null 2>&1) || ok=0
  same_discs "$drop/Chapters tracks" "$drop/linux chapters" || ok=0
  if (( ok )); then
    echo "as expected: tracks at the chapters and the disc plan in \"Chapters tracks\", as the Linux build's --discs"
  else
    drop_failed "the dropped movie with chapters"
  fi

  echo "two episodes dropped together on kestrix.exe"
  cp "$movies/映画 Café.mkv" "$drop/Episode 10.mkv"
  cp "$movies/sound-late.mp4" "$drop/Episode 2.mp4"
  drop_on_kestrix episodes "$windows_drop\\Episode 10.mkv" "$windows_drop\\Episode 2.mp4"
  ok=$waited_for_enter
  grep -qF "The tracks are in \"$windows_drop\\Episode 2 tracks\"." <<<"$screen" || ok=0
  [[ ! -e "$drop/Episode 10 tracks" ]] || ok=0
  [[ $drop_status == "status 0" ]] || ok=0
  # Episode 2 first, then Episode 10, as their names read.
  mkdir -p "$drop/linux episodes"
  (cd "$drop/linux episodes" &&
     "$linux_kestrix" --discs "$drop/Episode 2.mp4" "$drop/Episode 10.mkv" >/dev/null 2>&1) || ok=0
  same_discs "$drop/Episode 2 tracks" "$drop/linux episodes" || ok=0
  if (( ok )); then
    echo "as expected: one set of discs in \"Episode 2 tracks\", Episode 2 first, as the Linux build's --discs"
  else
    drop_failed "the dropped episodes"
  fi

  # Something that is not a movie (a folder) dropped on the program: it is
  # refused, and the folder made for its tracks is not left behind empty.
  echo "a folder dropped on kestrix.exe"
  mkdir -p "$drop/Holiday"
  drop_on_kestrix folder "$windows_drop\\Holiday"
  ok=1
  grep -qF "kestrix: cannot open \"$windows_drop\\Holiday\"" <<<"$screen" || ok=0
  [[ $drop_status == "status 1" ]] || ok=0
  [[ ! -e "$drop/Holiday tracks" ]] || ok=0
  if (( ok )); then
    echo "as expected: refused with status 1, and no \"Holiday tracks\" folder left"
  else
    drop_failed "the dropped folder"
  fi
else
  echo "(tmux is not installed: dropping movies on kestrix.exe is not tried)"
fi

if (( failures > 0 )); then
  echo "compare-converted: $failures comparisons differ (the runs are in $work/runs)"
  exit 1
fi
echo "compare-converted: the Windows download and the Linux build agree"
