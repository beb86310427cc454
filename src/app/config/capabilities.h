#pragma once

// Which windows may call which framework service commands ("plugin:<service>|<command>"), and
// the opener's URL scope. Built once; never changes while the program runs. Every grant is
// for pages the application serves itself, which all our windows load.

#include "core/result.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::app::config {

struct Capability {
  std::string identifier;
  // Window labels, matched exactly.
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
  // The resolved "plugin:" command names.
  std::set<std::string, std::less<>> commands;
};

// "shell", "ask" and "tutorial", resolved on first use.
const std::vector<Capability>& capabilities();

// Program commands (no "plugin:" prefix) pass; a service command passes only when a
// capability grants it to `window_label`.
core::Status check_plugin_access(std::string_view command, std::string_view window_label);

// The opener's default scope: mail, telephone, HTTP and HTTPS addresses. The scheme is
// matched in any letter case, as URL schemes are case-insensitive.
core::Status check_opener_url_scope(std::string_view url);

} // namespace zorlan::app::config
