// Reading a time on the command line (--start, --end): seconds with
// decimals ("90", "90.5") or hours, minutes and seconds ("1:30", "0:05.25",
// "1:30:00", that is [[hh:]mm:]ss[.fff]). The first part may be as large as
// it likes; minutes and seconds after it are below 60. No sign, no
// exponent, nothing else around it.
#ifndef KESTRIX_DRIVER_TIME_ARGUMENT_H_
#define KESTRIX_DRIVER_TIME_ARGUMENT_H_

#include <optional>
#include <string_view>

namespace driver {

// The longest time taken: a year of movie.
inline constexpr double kMaxTimeSeconds = 366.0 * 24 * 3600;

// The time `text` gives, in seconds; nothing when it is not a time or
// passes kMaxTimeSeconds.
std::optional<double> ParseTime(std::string_view text);

}  // namespace driver

#endif  // KESTRIX_DRIVER_TIME_ARGUMENT_H_
