#pragma once

// The arguments of the desktop services' commands ("plugin:<service>|<command>"), read from
// the page's JSON. Every reader throws core::json::ReadError for a value of the wrong type; a
// missing optional member reads as its default.

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::app::commands::plugin_args {

// "plugin:event|emit" and "plugin:event|emit_to".
struct Emit {
  std::string event;
  std::optional<std::string> target; // emit_to only
  std::string payload_json;          // the payload as compact JSON; "null" when absent
};
Emit read_emit(const core::json::Value& args, bool to_one_window);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// "plugin:dialog|open".
struct DialogOpen {
  std::string title;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
};
DialogOpen read_dialog_open(const core::json::Value& args);

// The folder an open dialog starts in: the user's pictures for a dialog that takes only
// pictures, their videos for one that takes only videos, else their home (never the folder the
// application happened to be started from).
enum class StartFolder { home, pictures, videos };
StartFolder start_folder(const DialogOpen& open);

// "plugin:dialog|message".
struct DialogMessage {
  std::string message;
  std::string title;
  std::string kind = "info";
  std::string ok_label = "OK";
  // Empty: the box has its OK button only.
  std::string cancel_label;
};
DialogMessage read_dialog_message(const core::json::Value& args);

// A text member ("url", "path", "label"); `fallback` when absent or null, nullopt fallback
// makes it required.
std::string read_text(const core::json::Value& args, std::string_view key,
                      std::optional<std::string> fallback = std::nullopt);

// The update check's time limit in milliseconds ("timeout"), nothing when absent or null.
std::optional<std::uint64_t> read_timeout_ms(const core::json::Value& args);
// A resource id ("rid").
std::uint32_t read_rid(const core::json::Value& args);

} // namespace zorlan::app::commands::plugin_args
