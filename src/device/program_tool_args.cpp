/*
 * Turns a tool call's JSON arguments into plain records, and turns the browser record back into
 * JSON text. Each reader hands read_args a list of keys, the indexes of the required ones and a
 * callback; the callback gets a key's index and stores the converted value in the matching member.
 * Members whose key is absent keep the defaults from the header. No state is shared between calls.
 */
#include "device/program_tool_args.h"

#include "core/json_read.h"
#include "core/json_writer.h"
#include "device/tool_args.h"

#include <array>
#include <string_view>

namespace zorlan::device {
namespace json = core::json;

ScriptArgs read_script_args(const json::Value& v) {
  // The position of a key here is the number the switch below tests, so a key inserted or moved
  // must shift the cases with it; "stdin", index 3, lands in default.
  static constexpr std::array<std::string_view, 4> kFields{"script", "cwd", "timeoutSecs",
                                                           "stdin"};
  // Holds indexes into kFields, not names: 0 is "script".
  static constexpr std::array<std::size_t, 1> kRequired{0};
  ScriptArgs a;
  read_args(v, "ScriptArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    switch (f) {
    case 0:
      a.script = json::read_string(x);
      break;
    case 1:
      a.cwd = json::read_string(x);
      break;
    case 2:
      a.timeout_secs = json::read_u64(x);
      break;
    default:
      a.stdin_text = json::read_string(x);
      break;
    }
  });
  return a;
}

PimArgs read_pim_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 2> kFields{"action", "params"};
  static constexpr std::array<std::size_t, 1> kRequired{0};
  PimArgs a;
  read_args(v, "PimArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    if (f == 0) {
      a.action = json::read_string(x);
    } else {
      // Kept as parsed JSON of whatever shape; its contents are not checked here.
      a.params = x;
    }
  });
  return a;
}

BrowserArgs read_browser_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 9> kFields{
      "app", "url", "newTab", "js", "window", "tab", "maxChars", "waitSecs", "maxWidth"};
  BrowserArgs a;
  // No index is required, so an empty object gives a record with all nine members unset.
  read_args(v, "BrowserArgs", kFields, {}, [&](std::size_t f, const json::Value& x) {
    switch (f) {
    case 0:
      a.app = json::read_string(x);
      break;
    case 1:
      a.url = json::read_string(x);
      break;
    case 2:
      a.new_tab = json::read_bool(x);
      break;
    case 3:
      a.js = json::read_string(x);
      break;
    case 4:
      a.window = json::read_u32(x);
      break;
    case 5:
      a.tab = json::read_u32(x);
      break;
    case 6:
      a.max_chars = json::read_u64(x);
      break;
    case 7:
      a.wait_secs = json::read_u32(x);
      break;
    default:
      a.max_width = json::read_u32(x);
      break;
    }
  });
  return a;
}

SdefArgs read_sdef_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 2> kFields{"app", "maxChars"};
  static constexpr std::array<std::size_t, 1> kRequired{0};
  SdefArgs a;
  read_args(v, "SdefArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    if (f == 0) {
      a.app = json::read_string(x);
    } else {
      a.max_chars = json::read_u64(x);
    }
  });
  return a;
}

// With window 2 alone set, the text has 2 for "window" and null for the other eight keys.
std::string browser_args_json(const BrowserArgs& a) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  const auto text = [&](std::string_view key, const std::optional<std::string>& value) {
    w.key(key);
    value ? w.string(*value) : w.null();
  };
  const auto number = [&](std::string_view key, const auto& value) {
    w.key(key);
    value ? w.unsigned_integer(*value) : w.null();
  };
  w.begin_object();
  text("app", a.app);
  text("url", a.url);
  w.key("newTab");
  // Tests whether a value is present, not what it is: an explicit false is written as false, and a
  // window of 0 as 0, not null.
  a.new_tab ? w.boolean(*a.new_tab) : w.null();
  text("js", a.js);
  number("window", a.window);
  number("tab", a.tab);
  number("maxChars", a.max_chars);
  number("waitSecs", a.wait_secs);
  number("maxWidth", a.max_width);
  w.end_object();
  return out;
}

} // namespace zorlan::device
