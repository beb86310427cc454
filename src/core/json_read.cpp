/*
 * Converts parsed JSON values into C++ types, throwing ReadError with a message and the value's
 * offset when kind or range does not fit. The scalar readers test the kind first and send
 * mismatches through one shared routine that words the found value and the expected type. Integer
 * readers share a template that checks the range before narrowing. The record reader maps object
 * keys or array positions to field indexes and leaves the reading of each value to a callback.
 */
#include "core/json_read.h"

#include "core/json_writer.h"

#include <fmt/format.h>
#include <limits>

namespace zorlan::core::json {

void fail(const Value& at, const std::string& message) {
  throw ReadError(message, at.offset());
}

// Words the found value for error messages: scalars show their content, as in "integer `-5`",
// while arrays and objects are named by kind only.
std::string describe(const Value& v) {
  switch (v.kind()) {
  case Kind::Null:
    return "null";
  case Kind::Bool:
    return fmt::format("boolean `{}`", v.as_bool());
  case Kind::Int:
    return fmt::format("integer `{}`", v.as_int());
  case Kind::UInt:
    return fmt::format("integer `{}`", v.as_uint());
  case Kind::Float: {
    std::string text;
    append_float(text, v.as_float());
    return fmt::format("floating point `{}`", text);
  }
  case Kind::String: {
    std::string text;
    append_string(text, v.as_string());
    return "string " + text;
  }
  case Kind::Sequence:
    return "sequence";
  case Kind::Map:
    return "map";
  }
  return "value";
}

// For `true` where a string is wanted, the message is "invalid type: boolean `true`, expected a
// string".
void fail_type(const Value& at, std::string_view expected) {
  fail(at, fmt::format("invalid type: {}, expected {}", describe(at), expected));
}

std::string read_string(const Value& v) {
  if (!v.is_string()) {
    fail_type(v, "a string");
  }
  return v.as_string();
}

std::optional<std::string> read_optional_string(const Value& v) {
  if (v.is_null()) {
    return std::nullopt;
  }
  return read_string(v);
}

bool read_bool(const Value& v) {
  if (v.kind() != Kind::Bool) {
    fail_type(v, "a boolean");
  }
  return v.as_bool();
}

double read_f64(const Value& v) {
  switch (v.kind()) {
  case Kind::Int:
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    return static_cast<double>(v.as_int());
  case Kind::UInt:
    return static_cast<double>(v.as_uint());
  case Kind::Float:
    return v.as_float();
  default:
    fail_type(v, "f64");
  }
}

namespace {

// The parser delivers non-negative integers as UInt and negative ones as Int, so both kinds are
// accepted for signed and unsigned targets. A wrong kind is an "invalid type", while an integer
// out of range is an "invalid value": 2147483648 read as i32 fails the second way. Floats are
// refused even when whole, such as 1.0.
template <class T> T read_integer(const Value& v, std::string_view name) {
  if (v.kind() == Kind::UInt) {
    if (v.as_uint() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return static_cast<T>(v.as_uint());
    }
    fail(v, fmt::format("invalid value: {}, expected {}", describe(v), name));
  }
  if (v.kind() == Kind::Int) {
    const std::int64_t i = v.as_int();
    if constexpr (std::numeric_limits<T>::is_signed) {
      if (i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max()) {
        return static_cast<T>(i);
      }
    } else {
      // Values built in code may hold a non-negative Int too large for T.
      if (i >= 0 && static_cast<std::uint64_t>(i) <= std::numeric_limits<T>::max()) {
        return static_cast<T>(i);
      }
    }
    fail(v, fmt::format("invalid value: {}, expected {}", describe(v), name));
  }
  fail_type(v, name);
}

} // namespace

std::uint64_t read_u64(const Value& v) {
  return read_integer<std::uint64_t>(v, "u64");
}
std::uint32_t read_u32(const Value& v) {
  return read_integer<std::uint32_t>(v, "u32");
}
std::int32_t read_i32(const Value& v) {
  return read_integer<std::int32_t>(v, "i32");
}
std::int64_t read_i64(const Value& v) {
  return read_integer<std::int64_t>(v, "i64");
}

std::optional<std::int32_t> read_optional_i32(const Value& v) {
  if (v.is_null()) {
    return std::nullopt;
  }
  return read_i32(v);
}

std::vector<std::string> read_string_list(const Value& v) {
  return read_list<std::string>(v, read_string);
}

// Reads an open record: unknown keys are skipped, and absent fields are not reported, so a caller
// that needs one must notice that read_field was never called for its index. Object members are
// taken in document order.
void read_record(const Value& v, std::string_view struct_name,
                 std::span<const std::string_view> fields,
                 const std::function<void(std::size_t, const Value&)>& read_field,
                 std::span<const FieldAlias> aliases) {
  if (v.is_array()) {
    const Array& items = v.as_array();
    // The length is judged before any element is read. A shorter array is accepted, leaving its
    // last fields unread.
    if (items.size() > fields.size()) {
      fail(v, fmt::format("invalid length {}, expected struct {} with {} elements", items.size(),
                          struct_name, fields.size()));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      read_field(i, items[i]);
    }
    return;
  }
  if (!v.is_object()) {
    fail_type(v, fmt::format("struct {}", struct_name));
  }
  std::vector<bool> seen(fields.size(), false);
  for (const Member& member : v.as_object()) {
    std::size_t index = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] == member.key) {
        index = i;
        break;
      }
    }
    for (const FieldAlias& alias : aliases) {
      if (alias.name == member.key) {
        // An alias shares its field's index, so giving both names counts as a duplicate, reported
        // under the table's name. The index must lie within `fields`, because it subscripts
        // `seen`.
        index = alias.field;
      }
    }
    if (index == fields.size()) {
      continue;
    }
    if (seen[index]) {
      throw ReadError(fmt::format("duplicate field `{}`", fields[index]), member.key_offset);
    }
    seen[index] = true;
    read_field(index, member.value);
  }
}

} // namespace zorlan::core::json
