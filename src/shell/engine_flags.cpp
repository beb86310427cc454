#include "shell/engine_flags.h"

#include <array>

namespace zorlan::shell {
namespace {

// Switches that decide how pages are shared out among renderer processes.
constexpr std::array<std::string_view, 3> kProcessModelSwitches = {
    "process-per-site", "single-process", "renderer-process-limit"};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The engine reads "--name", "-name" and either with "=value" as the same switch.
std::string_view switch_name(std::string_view token) {
  if (!token.starts_with('-')) {
    return {};
  }
  token.remove_prefix(token.starts_with("--") ? 2 : 1);
  return token.substr(0, token.find('='));
}

bool chooses_process_model(std::string_view flags) {
  std::size_t at = 0;
  while (at < flags.size()) {
    while (at < flags.size() && is_space(flags[at])) {
      ++at;
    }
    std::size_t end = at;
    while (end < flags.size() && !is_space(flags[end])) {
      ++end;
    }
    const std::string_view name = switch_name(flags.substr(at, end - at));
    for (std::string_view model : kProcessModelSwitches) {
      if (name == model) {
        return true;
      }
    }
    at = end;
  }
  return false;
}

bool blank(std::string_view text) {
  for (char c : text) {
    if (!is_space(c)) {
      return false;
    }
  }
  return true;
}

} // namespace

std::string engine_flags_with_process_per_site(const std::optional<std::string>& user_flags) {
  if (!user_flags || blank(*user_flags)) {
    return std::string(kProcessPerSiteFlag);
  }
  if (chooses_process_model(*user_flags)) {
    return *user_flags;
  }
  std::string flags = *user_flags;
  if (!is_space(flags.back())) {
    flags += ' ';
  }
  flags += kProcessPerSiteFlag;
  return flags;
}

} // namespace zorlan::shell
