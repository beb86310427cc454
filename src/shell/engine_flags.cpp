/*
 * Joins the user's engine switches and ours into one command line. Each of ours is skipped when
 * names_any finds a switch among the user's that settles it; the WebRTC switch is added last
 * without such a test. For example, --single-process drops the first two of ours and leaves
 * --js-flags=--lite-mode and the WebRTC switch after it.
 */
#include "shell/engine_flags.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace zorlan::shell {
namespace {

struct OurSwitch {
  std::string_view flag;
  // The user's switches that already settle what ours would.
  std::initializer_list<std::string_view> settled_by;
};

const std::array<OurSwitch, 3> kOurSwitches = {{
    {"--process-per-site", {"process-per-site", "single-process", "renderer-process-limit"}},
    {"--no-unsandboxed-zygote", {"no-unsandboxed-zygote", "single-process", "no-zygote"}},
    // The engine reads one set of script-engine flags; the user's replace ours whole.
    {"--js-flags=--lite-mode", {"js-flags"}},
}};

constexpr std::string_view kSpaces = " \t\n\r\f\v";

// The engine reads "--name", "-name" and either with "=value" as the same switch.
std::string_view switch_name(std::string_view token) {
  if (!token.starts_with('-')) {
    return {};
  }
  token.remove_prefix(token.starts_with("--") ? 2 : 1);
  // Without an equals sign find gives npos and the whole rest is the name; --js-flags=--lite-mode
  // gives js-flags.
  return token.substr(0, token.find('='));
}

bool names_any(std::string_view flags, std::initializer_list<std::string_view> names) {
  for (std::size_t at = flags.find_first_not_of(kSpaces); at != std::string_view::npos;
       at = flags.find_first_not_of(kSpaces, at)) {
    // The last token has no space after it, so npos is brought down to the text's length.
    const std::size_t end = std::min(flags.find_first_of(kSpaces, at), flags.size());
    if (std::ranges::find(names, switch_name(flags.substr(at, end - at))) != names.end()) {
      return true;
    }
    at = end;
  }
  return false;
}

} // namespace

std::string engine_flags_for(const std::optional<std::string>& user_flags) {
  const std::string_view theirs = user_flags ? std::string_view(*user_flags) : std::string_view();
  std::string flags;
  if (theirs.find_first_not_of(kSpaces) != std::string_view::npos) {
    flags = theirs;
  }
  for (const OurSwitch& ours : kOurSwitches) {
    // Tested against the user's text, not the growing result, so our own switches never settle one
    // another.
    if (names_any(theirs, ours.settled_by)) {
      continue;
    }
    // A separator is added only where the text does not already end in white space.
    if (!flags.empty() && kSpaces.find(flags.back()) == std::string_view::npos) {
      flags += ' ';
    }
    flags += ours.flag;
  }
  if (!flags.empty() && kSpaces.find(flags.back()) == std::string_view::npos) {
    flags += ' ';
  }
  flags += kWebRtcOffSwitch;
  return flags;
}

} // namespace zorlan::shell
