#pragma once

// Typed reading of a parsed document into records. Readers throw ReadError at the first
// problem; `read_document` and `read_value` turn that into an Error with its position.
//
// Records are read the way their files have always been written: an object whose known
// keys are matched exactly (others skipped with their values), a known key given twice
// refused with "duplicate field `key`", missing keys left at the record's defaults, and an
// array accepted in place of the object, holding the fields in declaration order.

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::core::json {

class ReadError : public std::runtime_error {
public:
  ReadError(std::string message, std::size_t offset)
      : std::runtime_error(std::move(message)), offset_(offset) {}
  std::size_t offset() const { return offset_; }

private:
  std::size_t offset_;
};

[[noreturn]] void fail(const Value& at, const std::string& message);
[[noreturn]] void fail_type(const Value& at, std::string_view expected);

// "string \"abc\"", "integer `5`", "null", ... as used in type errors.
std::string describe(const Value& v);

std::string read_string(const Value& v);
std::optional<std::string> read_optional_string(const Value& v);
bool read_bool(const Value& v);
double read_f64(const Value& v); // any JSON number
std::uint64_t read_u64(const Value& v);
std::uint32_t read_u32(const Value& v);
std::int32_t read_i32(const Value& v);
std::int64_t read_i64(const Value& v);
std::optional<std::int32_t> read_optional_i32(const Value& v);
std::vector<std::string> read_string_list(const Value& v);

template <class T, class ReadOne> std::vector<T> read_list(const Value& v, ReadOne read_one) {
  if (!v.is_array()) {
    fail_type(v, "a sequence");
  }
  std::vector<T> out;
  out.reserve(v.as_array().size());
  for (const Value& item : v.as_array()) {
    out.push_back(read_one(item));
  }
  return out;
}

// Reads a record in object or array form. `fields` are the record's keys in declaration
// order; `read_field(index, value)` reads one of them. In object form a key listed in
// `aliases` counts as the field at the same index (a second name for one field).
struct FieldAlias {
  std::string_view name;
  std::size_t field;
};
void read_record(const Value& v, std::string_view struct_name,
                 std::span<const std::string_view> fields,
                 const std::function<void(std::size_t, const Value&)>& read_field,
                 std::span<const FieldAlias> aliases = {});

// Reads a whole text with `reader`; positions in errors come from the text.
template <class T, class Reader>
Result<T, Error> read_document(std::string_view text, Reader reader) {
  auto parsed = parse(text);
  if (!parsed) {
    return err_with(parsed.error());
  }
  try {
    return reader(parsed.value());
  } catch (const ReadError& e) {
    Error error{e.what(), 0, 0};
    if (e.offset() != kNoOffset) {
      Position p = position_of(text, e.offset());
      error.line = p.line;
      error.column = p.column;
    }
    return err_with(std::move(error));
  }
}

// Reads an already parsed value with `reader`; errors are the message alone, without a
// position, since there is no text to count lines in.
template <class T, class Reader>
Result<T, std::string> read_value(const Value& value, Reader reader) {
  try {
    return reader(value);
  } catch (const ReadError& e) {
    return err(e.what());
  }
}

} // namespace zorlan::core::json
