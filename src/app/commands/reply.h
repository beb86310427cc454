#pragma once

// A command's answer as the bridge sends it back: the value's JSON, or the error value's
// JSON (a text as a JSON string, a typed error record as a JSON object).

#include <string>
#include <string_view>

namespace zorlan::app::commands {

struct Reply {
  bool ok = true;
  std::string json;
  friend bool operator==(const Reply&, const Reply&) = default;
};

inline Reply resolve(std::string json) {
  return Reply{true, std::move(json)};
}
inline Reply resolve_null() {
  return Reply{true, "null"};
}
Reply reject(std::string_view text);
inline Reply reject_record(std::string json_object) {
  return Reply{false, std::move(json_object)};
}

} // namespace zorlan::app::commands
