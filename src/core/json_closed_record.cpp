#include "core/json_closed_record.h"

#include "core/json_read.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <string>
#include <vector>

namespace zorlan::core::json {

namespace {

std::string expected_keys(std::span<const FieldSpec> fields) {
  std::vector<std::string> quoted;
  for (const FieldSpec& field : fields) {
    quoted.push_back(fmt::format("`{}`", field.key));
  }
  if (quoted.size() == 2) {
    return quoted[0] + " or " + quoted[1];
  }
  return fmt::format("one of {}", fmt::join(quoted, ", "));
}

} // namespace

void read_closed_record(const Value& v, std::string_view struct_name,
                        std::span<const FieldSpec> fields,
                        const std::function<void(std::size_t, const Value&)>& read_field,
                        std::string_view skip, UnknownKeys unknown) {
  if (v.is_array()) {
    const Array& items = v.as_array();
    if (items.size() > fields.size()) {
      fail(v, fmt::format("invalid length {}, expected fewer elements in array", items.size()));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      read_field(i, items[i]);
    }
    for (std::size_t i = items.size(); i < fields.size(); ++i) {
      if (fields[i].presence != Presence::Default) {
        fail(v, fmt::format("invalid length {}, expected struct {} with {} elements", i,
                            struct_name, fields.size()));
      }
    }
    return;
  }
  if (!v.is_object()) {
    fail_type(v, fmt::format("struct {}", struct_name));
  }
  std::vector<bool> seen(fields.size(), false);
  bool skip_seen = false;
  for (const Member& member : v.as_object()) {
    if (!skip.empty() && member.key == skip) {
      if (skip_seen) {
        throw ReadError(fmt::format("duplicate field `{}`", member.key), member.key_offset);
      }
      skip_seen = true;
      continue;
    }
    std::size_t index = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key == member.key) {
        index = i;
        break;
      }
    }
    if (index == fields.size()) {
      if (unknown == UnknownKeys::ignore) {
        continue;
      }
      throw ReadError(
          fmt::format("unknown field `{}`, expected {}", member.key, expected_keys(fields)),
          member.key_offset);
    }
    if (seen[index]) {
      throw ReadError(fmt::format("duplicate field `{}`", member.key), member.key_offset);
    }
    seen[index] = true;
    read_field(index, member.value);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].presence == Presence::Required) {
      fail(v, fmt::format("missing field `{}`", fields[i].key));
    }
  }
}

} // namespace zorlan::core::json
