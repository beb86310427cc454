#pragma once

// The argument records of the script, mail/calendar/reminders, browser and scripting-dictionary
// tools, read from the command's "args" object: unknown keys are ignored, null counts as absent,
// a key given twice, a missing required key or a wrong type is refused.

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::device {

struct ScriptArgs {
  std::string script;
  std::optional<std::string> cwd;
  std::uint64_t timeout_secs = 60;
  std::optional<std::string> stdin_text;
};

struct PimArgs {
  std::string action;
  core::json::Value params; // null when absent
};

struct BrowserArgs {
  std::optional<std::string> app;
  std::optional<std::string> url;
  std::optional<bool> new_tab;
  std::optional<std::string> js;
  std::optional<std::uint32_t> window;
  std::optional<std::uint32_t> tab;
  std::optional<std::uint64_t> max_chars;
  std::optional<std::uint32_t> wait_secs;
  std::optional<std::uint32_t> max_width;
};

struct SdefArgs {
  std::string app;
  std::uint64_t max_chars = 60'000;
};

// Each throws core::json::ReadError.
ScriptArgs read_script_args(const core::json::Value& v);
PimArgs read_pim_args(const core::json::Value& v);
BrowserArgs read_browser_args(const core::json::Value& v);
SdefArgs read_sdef_args(const core::json::Value& v);

// The browser script's argument text: all nine keys in declaration order, null when absent.
std::string browser_args_json(const BrowserArgs& args);

} // namespace zorlan::device
