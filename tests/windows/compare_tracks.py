#!/usr/bin/env python3
"""Compares two runs' tracks as the Windows and Linux builds must agree.

    compare_tracks.py WINDOWS_DIR LINUX_DIR

Every track file of LINUX_DIR must be in WINDOWS_DIR with the same length.
In each, everything but the frame records' sound bytes (the header, the
lead-in, the sync, index and fill groups and the picture bytes) must be the
same byte for byte. The sound bytes (the tenth byte of every ten-byte group
of a 19,600-byte record) may differ where FFmpeg's float sound decoders
round a float's last bit differently on the two builds: at most one byte in
10,000, and never by more than one. Prints one line saying what it found;
exits 1 when the tracks do not agree.
"""
import os
import sys

LEAD_IN_END = 604      # the 44-byte header and 560 bytes of lead-in
RECORD = 19600         # one frame record: 1,960 groups of ten bytes
GROUP = 10             # nine bytes of sync, index, fill or picture, then sound


def main():
    windows_dir, linux_dir = sys.argv[1], sys.argv[2]
    tracks = sorted(n for n in os.listdir(linux_dir) if n.endswith(".wav"))
    windows_tracks = sorted(n for n in os.listdir(windows_dir) if n.endswith(".wav"))
    problems = []
    if tracks != windows_tracks:
        problems.append(f"track files differ: windows {windows_tracks}, linux {tracks}")
    sound_bytes = differing = largest = 0
    for name in tracks:
        if name not in windows_tracks:
            continue
        with open(os.path.join(windows_dir, name), "rb") as f:
            w = f.read()
        with open(os.path.join(linux_dir, name), "rb") as f:
            l = f.read()
        if len(w) != len(l):
            problems.append(f'"{name}": {len(w)} bytes on windows, {len(l)} on linux')
            continue
        if w[:LEAD_IN_END] != l[:LEAD_IN_END]:
            problems.append(f'"{name}": the header or lead-in differs')
        records = (len(l) - LEAD_IN_END) // RECORD
        for r in range(records):
            start = LEAD_IN_END + r * RECORD
            a, b = w[start:start + RECORD], l[start:start + RECORD]
            if a == b:
                sound_bytes += RECORD // GROUP
                continue
            for g in range(0, RECORD, GROUP):
                if a[g:g + GROUP - 1] != b[g:g + GROUP - 1]:
                    problems.append(f'"{name}": frame {r} of the track differs outside its sound '
                                    f"(group {g // GROUP})")
                    break
            for k in range(GROUP - 1, RECORD, GROUP):
                sound_bytes += 1
                if a[k] != b[k]:
                    differing += 1
                    largest = max(largest, abs(a[k] - b[k]))
        if w[LEAD_IN_END + records * RECORD:] != l[LEAD_IN_END + records * RECORD:]:
            problems.append(f'"{name}": the bytes after the last record differ')
    if differing * 10000 > sound_bytes:
        problems.append(f"{differing} of {sound_bytes} sound bytes differ (more than 1 in 10,000)")
    if largest > 1:
        problems.append(f"a sound byte differs by {largest}")
    for p in problems[:5]:
        print("    " + p)
    print(f"    {len(tracks)} tracks; {differing} of {sound_bytes} sound bytes differ"
          + (f", by at most {largest}" if differing else ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
