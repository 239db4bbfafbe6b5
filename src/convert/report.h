// The words a converted run prints about its movie: the movie report (the
// lines the movie source prints, filled with what this movie holds) and the
// one line saying what is converted into what. Plain text, no FFmpeg.
#ifndef KESTRIX_CONVERT_REPORT_H_
#define KESTRIX_CONVERT_REPORT_H_

#include <cstdint>
#include <string>

#include "convert/engine_api.h"

namespace convert {

// "InputFile: NAME\n\n", the three sound lines when there is sound, the
// four picture lines, as the movie source lays them out.
std::string ReportText(const MovieFacts& facts, const std::string& shown_name);

// The movie's sound and subtitle streams, one line each under a heading,
// the one converted marked with '*':
//   "Sound streams:\n"
//   "    1  fre  AC-3  6 channels  \"Commentaire\"  commentary\n"
//   "  * 2  eng  AAC  2 channels  default\n"
//   "Subtitle streams:\n"
//   "    1  eng  SUBRIP  forced\n"
// '-' for a stream that states no language; empty when there are none.
std::string StreamsText(const MovieFacts& facts);

// "converting pictures H.264 1920 x 1080 at 23.976 -> 432 x 160 at 9 frames
// a second, sound AAC 48,000 Hz stereo -> 8,820 Hz 8-bit stereo", with the
// steps the pictures go through in brackets after "a second" ("(HDR (HLG)
// -> SDR, interlaced, a field at a time, black bars cut: 138 lines top and
// bottom)") and ", levelled" after levelled sound.
std::string ConversionText(const MovieFacts& facts, int fit = 0, int sound = 0);

// The black bars cut, in words ("138 lines top and bottom", "240 columns
// left and right", "20 lines top"); empty when none were.
std::string BarsText(const MovieFacts& facts);

// For a file that stops short of the length it states: "\"NAME\" stops
// at 0:29.8 of its stated 1:00.0 (the rest of the file is missing); the
// tracks end there". Empty for a whole file.
std::string StopsShortText(const MovieFacts& facts, const std::string& shown_name);

// Seconds as "0:29.8", "1:00.0", "1:02:03.4" (rounded to tenths).
std::string ClockText(double seconds);

// A rate num / den in plain decimal with at most three decimals and no
// trailing zeros ("25", "23.976", "29.97"); "unknown" for a zero rate.
std::string RateText(std::int64_t num, std::int64_t den);

// 48000 as "48,000".
std::string Thousands(std::int64_t n);

}  // namespace convert

#endif  // KESTRIX_CONVERT_REPORT_H_
