/*
 * Turns a fixed table of window grants into sets of service command names, and decides whether a
 * window may call a command and whether an address may be opened. The table's permission names are
 * expanded through resolve_permission on first use, and the result is then shared and read-only.
 * The address check does not use that table; it matches a pattern list of its own.
 */
#include "app/config/capabilities.h"

#include "app/config/service_permissions.h"
#include "core/log.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace zorlan::app::config {
namespace {

struct CapabilityDefinition {
  std::string_view identifier;
  std::vector<std::string_view> windows;
  std::vector<std::string_view> permissions;
};

// Window, login-item and process control goes through the program's own commands, so the
// service grants stay close to read-only.
std::vector<CapabilityDefinition> definitions() {
  return {
      {"shell",
       {"main", "pet", "reminder", "report", "screensaver"},
       {"core:default", "core:window:allow-start-dragging", "core:window:allow-set-badge-count",
        "core:window:allow-set-overlay-icon", "opener:default", "dialog:allow-message",
        "dialog:allow-open", "process:allow-restart", "updater:default"}},
      {"ask", {"ask"}, {"core:default", "core:window:allow-start-dragging", "opener:default"}},
      {"tutorial", {"assistant-tutorial"}, {"core:event:default"}},
  };
}

std::vector<Capability> resolve_all() {
  std::vector<Capability> resolved;
  for (const CapabilityDefinition& d : definitions()) {
    Capability c;
    c.identifier = std::string(d.identifier);
    c.windows.assign(d.windows.begin(), d.windows.end());
    c.permissions.assign(d.permissions.begin(), d.permissions.end());
    for (std::string_view permission : d.permissions) {
      auto commands = resolve_permission(permission);
      if (!commands) {
        // fatal must not return, because the insert below dereferences `commands`. A misspelt
        // permission in the table therefore ends the process on first use.
        core::fatal(fmt::format("capability {}: {}", d.identifier, commands.error()));
      }
      c.commands.insert(commands->begin(), commands->end());
    }
    resolved.push_back(std::move(c));
  }
  return resolved;
}

// "*" matches any run of characters (slashes included); everything else is literal.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Scans with one point of return: `star` is the last star seen and `resume` the text position
  // where its run ends. On a mismatch that star takes one more character and the pattern restarts
  // after it. For "a*bc" on "abbc", "c" fails against the second "b", so `resume` goes from 1 to 2
  // and "bc" then matches.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // The text is used up, and leftover stars may match nothing, so "tel:*" accepts a bare "tel:".
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// Lower-cases the scheme (letters, digits, "+", "-", "." before the first ":"); the rest of
// the address is left as written.
std::string with_lowercase_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  // Text without a scheme comes back unchanged and then fails the scope check, as every allowed
  // pattern needs its own literal scheme and colon.
  if (colon == std::string_view::npos || colon == 0) {
    return std::string(url);
  }
  const std::string_view scheme = url.substr(0, colon);
  const bool valid = std::ranges::all_of(scheme, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  });
  if (!valid) {
    return std::string(url);
  }
  return core::ascii_lowercase(scheme) + std::string(url.substr(colon));
}

} // namespace

const std::vector<Capability>& capabilities() {
  static const std::vector<Capability> resolved = resolve_all();
  return resolved;
}

core::Status check_plugin_access(std::string_view command, std::string_view window_label) {
  if (!command.starts_with("plugin:")) {
    return {};
  }
  for (const Capability& c : capabilities()) {
    // Command and window must meet in the same capability. "assistant-tutorial" may call
    // "plugin:event|listen" but not "plugin:window|title", although "shell" grants the latter to
    // other windows.
    if (c.commands.contains(command) &&
        std::ranges::find(c.windows, window_label) != c.windows.end()) {
      return {};
    }
  }
  return core::err(fmt::format("Command {} not allowed by ACL", command));
}

core::Status check_opener_url_scope(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kAllowed{"mailto:*", "tel:*", "http://*",
                                                            "https://*"};
  const std::string normalized = with_lowercase_scheme(url);
  for (std::string_view pattern : kAllowed) {
    if (glob_match(pattern, normalized)) {
      return {};
    }
  }
  return core::err(fmt::format("Not allowed to open url {}", url));
}

} // namespace zorlan::app::config
