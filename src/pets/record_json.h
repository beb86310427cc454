#pragma once

// Writing helpers shared by the pet record writers.

#include "core/json_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace zorlan::pets::detail {

inline void write_optional_string(core::json::Writer& w, const std::optional<std::string>& s) {
  w.optional_string(s ? &*s : nullptr);
}

inline void write_string_list(core::json::Writer& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const std::string& item : list) {
    w.string(item);
  }
  w.end_array();
}

} // namespace zorlan::pets::detail
