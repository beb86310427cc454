#pragma once

// How large a call's argument text may be. The size is checked before the text is parsed, so
// an oversized call costs a comparison, never a parse on the main thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace zorlan::app::commands {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;

// Ids, names, flags, numbers and short texts; a command that takes more says so in its row.
inline constexpr std::size_t kDefaultArgsLimit = 16 * kKiB;

// The desktop's own services ("plugin:..."): window queries and dialogs take a few fields;
// events between pages carry session, analytics and assistant stream frames.
inline constexpr std::size_t kPluginArgsLimit = 16 * kKiB;
inline constexpr std::size_t kPluginEventArgsLimit = 1 * kMiB;

constexpr std::size_t plugin_args_limit(std::string_view command) {
  return command == "plugin:event|emit" || command == "plugin:event|emit_to" ? kPluginEventArgsLimit
                                                                             : kPluginArgsLimit;
}

// `limit` 0 stands for the default.
constexpr std::size_t effective_args_limit(std::size_t limit) {
  return limit == 0 ? kDefaultArgsLimit : limit;
}

// "Command save_settings refused: its arguments exceed its limit of 1048576 bytes".
std::string args_too_large_text(std::string_view command, std::size_t limit);

} // namespace zorlan::app::commands
