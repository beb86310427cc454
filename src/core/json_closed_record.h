#pragma once

// Reading a record whose table is closed: a key outside the table, a key given twice, a
// required key left out or an array form of the wrong length refuses the whole input.

#include "core/json.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace zorlan::core::json {

enum class Presence : std::uint8_t {
  Required, // must be present; null is a type error of the field's reader
  Optional, // may be absent; in the array form its position must still be filled
  Default,  // may be absent, also at the end of the array form
};

struct FieldSpec {
  std::string_view key;
  Presence presence;
};

enum class UnknownKeys : std::uint8_t { refuse, ignore };

// Calls `read_field(index, value)` for each field present. `skip` names one more key that the
// object form accepts once and does not read (the tag of a tagged record), or is empty. With
// UnknownKeys::ignore the object form passes over keys outside the table, as an open record.
void read_closed_record(const Value& v, std::string_view struct_name,
                        std::span<const FieldSpec> fields,
                        const std::function<void(std::size_t, const Value&)>& read_field,
                        std::string_view skip = {}, UnknownKeys unknown = UnknownKeys::refuse);

} // namespace zorlan::core::json
