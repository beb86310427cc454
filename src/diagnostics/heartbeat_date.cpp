/*
 * Accepts a date by its shape first, then its digits, then the length of its month.
 */
#include "diagnostics/heartbeat_date.h"

namespace zorlan::diagnostics {
namespace {

// A sign or space is refused. The callers pass two or four characters, so the value cannot
// overflow.
bool digits(std::string_view text, unsigned& value) {
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// By these rules 1900 is not a leap year and 2000 is.
bool leap(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned month_length(unsigned year, unsigned month) {
  constexpr unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kLengths[month - 1];
}

} // namespace

bool valid_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return false;
  }
  unsigned year = 0;
  unsigned month = 0;
  unsigned day = 0;
  if (!digits(text.substr(0, 4), year) || !digits(text.substr(5, 2), month) ||
      !digits(text.substr(8, 2), day)) {
    return false;
  }
  // The month's range is checked before month_length uses it as an index.
  return month >= 1 && month <= 12 && day >= 1 && day <= month_length(year, month);
}

} // namespace zorlan::diagnostics
