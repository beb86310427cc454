/*
 * Parses version text by cutting it from the right: build metadata first, then the pre-release,
 * then three numbers that must use up the rest. The helpers check characters, numbers and dotted
 * identifiers, and a failure returns an error that quotes the whole text.
 */
#include "app/config/semantic_version.h"

#include <fmt/format.h>
#include <limits>
#include <optional>

namespace zorlan::app::config {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for empty text, so both callers rule that out first.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) {
      return false;
    }
  }
  return true;
}

// A numeric field: "0" or digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s.front() == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : s) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently. With `value` at
    // 1844674407370955161, a final 5 gives exactly kMax and passes, while a 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (value > (kMax - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; pre-release numbers may not have
// leading zeros, build metadata may.
bool valid_identifiers(std::string_view s, bool numeric_without_leading_zero) {
  if (s.empty()) {
    return false;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view part =
        s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    // Catches "a..b" and also a final dot, after which `start` equals the size and the part is
    // empty.
    if (part.empty()) {
      return false;
    }
    for (char c : part) {
      if (!is_identifier_char(c)) {
        return false;
      }
    }
    // "rc.01" fails as a pre-release but passes as build metadata; "0" and "01a" pass as either.
    if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 &&
        part.front() == '0') {
      return false;
    }
    if (dot == std::string_view::npos) {
      return true;
    }
    start = dot + 1;
  }
}

} // namespace

core::Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto invalid = [&](std::string_view why) {
    return core::err(fmt::format("invalid version \"{}\": {}", text, why));
  };
  std::string_view rest = text;
  SemanticVersion version;
  // The plus must be cut before looking for a dash, because metadata may contain dashes:
  // "1.2.3+a-b" has no pre-release. A second plus stays in the metadata and fails the character
  // check.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(version.build_metadata, false)) {
      return invalid("bad build metadata");
    }
    rest = rest.substr(0, plus);
  }
  // The first dash splits and later ones belong to the pre-release, so "1.0.0-x-y" yields "x-y".
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(rest.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true)) {
      return invalid("bad pre-release");
    }
    rest = rest.substr(0, dash);
  }
  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) {
      return invalid("expected MAJOR.MINOR.PATCH");
    }
    const auto number = parse_number(rest.substr(0, dot));
    if (!number) {
      return invalid("bad number");
    }
    *fields[i] = *number;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
  }
  return version;
}

} // namespace zorlan::app::config
