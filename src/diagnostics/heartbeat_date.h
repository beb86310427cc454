#pragma once

#include <string_view>

namespace zorlan::diagnostics {

// True for "YYYY-MM-DD" naming a day of the Gregorian calendar. The year is exactly four
// digits without a sign: the days are compared byte by byte when they close, which only
// orders them right in that form, and the interface sends no other.
bool valid_date(std::string_view text);

} // namespace zorlan::diagnostics
