#pragma once

// Field rules that a pet profile and a user pet override share, so both normalise their
// common fields identically.

#include <string>
#include <vector>

namespace zorlan::pets::detail {

// Exact "boy", "girl" or "unknown"; "male" and "female" map to the first two; else "unknown".
std::string normalize_sex(const std::string& sex);
// Exact "lazy", "active" or "balanced"; else "balanced".
std::string normalize_temperament(const std::string& temperament);
// Exact "adult", "kitten" or "senior"; else "adult".
std::string normalize_age_group(const std::string& age_group);
// NaN and infinities become `fallback`; anything else is clamped to [0, 1].
double normalize_unit_fraction(double value, double fallback);
// The clock times among `times`, or `default_pair` when none is left.
std::vector<std::string> normalize_clock_times_or(std::vector<std::string> times,
                                                  const std::vector<std::string>& default_pair);

} // namespace zorlan::pets::detail
