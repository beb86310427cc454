#pragma once

// Strict JSON: a document model that keeps integers apart from floats, keeps object
// members in document order (repeats included, so record readers can refuse them),
// and remembers where in the text each value was read, for error positions.

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorlan::core::json {

inline constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);
// Arrays and objects nest at most this deep, the root counting as the first level.
inline constexpr std::size_t kMaxDepth = 127;

struct Member;
class Value;

using Array = std::vector<Value>;
using Object = std::vector<Member>;

enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Float, String, Sequence, Map };

class Value {
public:
  // Defined below Member: the variant needs Member complete (clang instantiates it at once).
  Value();
  Value(std::nullptr_t);
  Value(bool b);
  Value(std::int64_t i);
  Value(std::uint64_t u);
  Value(double f);
  Value(std::string s);
  Value(const char* s);
  Value(Array a);
  Value(Object o);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_object() const { return kind() == Kind::Map; }
  bool is_array() const { return kind() == Kind::Sequence; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_number() const {
    return kind() == Kind::Int || kind() == Kind::UInt || kind() == Kind::Float;
  }

  bool as_bool() const { return std::get<bool>(data_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(data_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The last member named `key`, or nullptr (objects only).
  const Value* find(std::string_view key) const;

  // Byte offset in the source text where reading stood after this value's first token;
  // kNoOffset for values that were built in code.
  std::size_t offset() const { return offset_; }
  void set_offset(std::size_t offset) { offset_ = offset; }
  // Byte offset just after an array's or object's closing bracket (the offset for others).
  std::size_t end_offset() const { return end_offset_ == kNoOffset ? offset_ : end_offset_; }
  void set_end_offset(std::size_t offset) { end_offset_ = offset; }

  friend bool operator==(const Value& a, const Value& b);

private:
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      data_;
  std::size_t offset_ = kNoOffset;
  std::size_t end_offset_ = kNoOffset;
};

struct Member {
  std::string key;
  Value value;
  std::size_t key_offset = kNoOffset;
  friend bool operator==(const Member& a, const Member& b) {
    return a.key == b.key && a.value == b.value;
  }
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : data_(b) {}
inline Value::Value(std::int64_t i) : data_(i) {}
inline Value::Value(std::uint64_t u) : data_(u) {}
inline Value::Value(double f) : data_(f) {}
inline Value::Value(std::string s) : data_(std::move(s)) {}
inline Value::Value(const char* s) : data_(std::string(s)) {}
inline Value::Value(Array a) : data_(std::move(a)) {}
inline Value::Value(Object o) : data_(std::move(o)) {}
inline bool operator==(const Value& a, const Value& b) {
  return a.data_ == b.data_;
}

struct Position {
  std::size_t line = 0;   // 1-based
  std::size_t column = 0; // 1-based, in bytes
};

// Line and column of a byte offset in `text`.
Position position_of(std::string_view text, std::size_t offset);

struct Error {
  std::string message;
  std::size_t line = 0; // 0 when the error has no position (values built in code)
  std::size_t column = 0;

  // "message at line L column C", or the message alone without a position.
  std::string to_string() const;
};

// Parses one JSON value followed by nothing but white space ("trailing characters" otherwise).
// Refuses invalid UTF-8, nesting deeper than kMaxDepth, and anything beyond RFC 8259.
Result<Value, Error> parse(std::string_view text);

} // namespace zorlan::core::json
