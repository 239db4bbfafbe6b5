// A VobSub pair (name.idx and name.sub) for the tests: DVD bitmap subtitles
// the ffmpeg program can mux into a movie but cannot make from text.
//
// Contract:
//  - Each Subpicture becomes one subpicture unit: a 2-byte size, a 2-byte
//    offset of the control sequences, the bitmap's lines run-length coded
//    with 2-bit pixel codes (the top field, lines 0, 2, 4, ..., then the
//    bottom field), and two control sequences: at once SET_COLOR,
//    SET_CONTR, SET_DAREA, SET_DSPXA and STA_DSP; after the shown time
//    STP_DSP.
//  - Pixel code 0 is the background (transparent), 1 the pattern (white,
//    opaque), 2 the first emphasis (black, opaque), 3 the second emphasis
//    (grey, opaque).
//  - Each unit goes into MPEG-2 program stream packs of 2,048 bytes, as
//    private stream 1 (0xBD), substream 0x20, its first packet carrying the
//    start as its PTS; the .idx lists the picture size, the palette, the
//    language and each unit's start and position in the .sub.
//  - Times are in seconds from the movie's start; the shown time is rounded
//    to the control sequence's unit of 1,024 ticks of the 90 kHz clock.
#ifndef KESTRIX_TESTS_VOBSUB_WRITER_H_
#define KESTRIX_TESTS_VOBSUB_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vobsub {

struct Subpicture {
  double start = 0, end = 0;  // seconds
  int x = 0, y = 0;           // the bitmap's top left on the movie's picture
  int width = 0, height = 0;
  std::vector<std::uint8_t> codes;  // width x height pixel codes, 0 to 3, line after line
};

// The bitmap of a line of capital letters "H" drawn as blocks, white with
// a black edge `edge` pixels wide: `letters` letters of `letter_width` x
// `letter_height` pixels of white ink, `gap` pixels apart.
Subpicture Letters(int letters, int letter_width, int letter_height, int gap, int edge);

// The subpicture unit of one Subpicture (its control sequences counted
// from the unit's start).
std::vector<std::uint8_t> SubpictureUnit(const Subpicture& s);

// Writes `stem`.idx and `stem`.sub for a movie picture of width x height;
// false when a file cannot be written or a bitmap does not fit.
bool Write(const std::filesystem::path& stem, int width, int height, const std::string& language,
           const std::vector<Subpicture>& subpictures);

}  // namespace vobsub

#endif  // KESTRIX_TESTS_VOBSUB_WRITER_H_
