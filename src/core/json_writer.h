#pragma once

// Exact JSON writers: compact (no white space) and pretty (two-space indent, "key": value,
// one entry per line, "[]" and "{}" for empty containers, no final line break).

#include "core/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::core::json {

enum class Style : std::uint8_t { Compact, Pretty };

class Writer {
public:
  Writer(std::string& out, Style style) : out_(out), style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void null();
  void boolean(bool b);
  void integer(std::int64_t i);
  void unsigned_integer(std::uint64_t u);
  void floating(double f); // shortest exact form, always with a decimal point or exponent
  void string(std::string_view s);
  void optional_string(const std::string* s) { s != nullptr ? string(*s) : null(); }
  void value(const Value& v);
  // Writes already serialised compact JSON in place of a value.
  void raw_value(std::string_view json);

private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_and_indent();

  struct Level {
    bool has_entries = false;
    bool is_object = false;
  };

  std::string& out_;
  Style style_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// The shortest text that reads back as `f`, with ".0" added to whole numbers and a plain
// exponent ("1e20", "1.5e-7") outside the range that reads well in positional notation.
// Non-finite numbers have no JSON form and are written as null.
void append_float(std::string& out, double f);

// Escapes quotation mark, backslash and control characters; everything else stays UTF-8.
void append_string(std::string& out, std::string_view s);

} // namespace zorlan::core::json
