// Movie names in the order a person reads them: "Episode 2" before
// "Episode 10".
//
// NaturalLess compares two names run by run: a run of digits against a run
// of digits by the number it writes (leading zeros aside), anything else
// letter by letter without regard to case (ASCII letters; other bytes, the
// UTF-8 of other scripts included, as they are). Names equal by that are
// ordered by their bytes, so the order is strict and total.
//
// SortNaturally sorts names (movies dropped together in Explorer, which
// passes them in no useful order) by NaturalLess.
#ifndef KESTRIX_DRIVER_NATURAL_ORDER_H_
#define KESTRIX_DRIVER_NATURAL_ORDER_H_

#include <string_view>
#include <vector>

namespace driver {

bool NaturalLess(std::string_view a, std::string_view b);

void SortNaturally(std::vector<char*>& names);

}  // namespace driver

#endif  // KESTRIX_DRIVER_NATURAL_ORDER_H_
