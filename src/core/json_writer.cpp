/*
 * Appends JSON text straight to the caller's string, token by token. Values, keys and opening
 * brackets first go through before_value, which adds the comma and line break the place calls for,
 * judged by the stack of open containers and a flag left by the last key. Callers keep the order:
 * a key before each value in an object, and one end call for each begin.
 */
#include "core/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zorlan::core::json {

void Writer::newline_and_indent() {
  out_.push_back('\n');
  out_.append(levels_.size() * 2, ' ');
}

// A value right after its key only clears the flag, since the colon already separates them.
// Elsewhere the first entry of a container gets no comma, and top-level values get no separator at
// all.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) {
    return;
  }
  Level& level = levels_.back();
  if (level.has_entries) {
    out_.push_back(',');
  }
  level.has_entries = true;
  if (style_ == Style::Pretty) {
    newline_and_indent();
  }
}

void Writer::open(char bracket) {
  // Must run before the push, so that the comma and indent belong to the parent container and the
  // parent is marked as having entries.
  before_value();
  out_.push_back(bracket);
  levels_.push_back(Level{false, bracket == '{'});
}

void Writer::close(char bracket) {
  // Needs an open container. The level is popped before indenting, so the closing bracket lines up
  // with the line that opened it.
  const bool had_entries = levels_.back().has_entries;
  levels_.pop_back();
  if (style_ == Style::Pretty && had_entries) {
    newline_and_indent();
  }
  out_.push_back(bracket);
}

void Writer::begin_object() {
  open('{');
}
void Writer::end_object() {
  close('}');
}
void Writer::begin_array() {
  open('[');
}
void Writer::end_array() {
  close(']');
}

void Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_.append(style_ == Style::Pretty ? ": " : ":");
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_.append("null");
}

void Writer::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void Writer::integer(std::int64_t i) {
  before_value();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), i);
  out_.append(buffer.data(), end);
}

void Writer::unsigned_integer(std::uint64_t u) {
  before_value();
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), u);
  out_.append(buffer.data(), end);
}

void Writer::floating(double f) {
  before_value();
  append_float(out_, f);
}

void Writer::string(std::string_view s) {
  before_value();
  append_string(out_, s);
}

// The text goes in unchecked, and pretty style does not re-indent it.
void Writer::raw_value(std::string_view json) {
  before_value();
  out_.append(json);
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
  case Kind::Null:
    null();
    break;
  case Kind::Bool:
    boolean(v.as_bool());
    break;
  case Kind::Int:
    integer(v.as_int());
    break;
  case Kind::UInt:
    unsigned_integer(v.as_uint());
    break;
  case Kind::Float:
    floating(v.as_float());
    break;
  case Kind::String:
    string(v.as_string());
    break;
  case Kind::Sequence:
    begin_array();
    for (const Value& item : v.as_array()) {
      value(item);
    }
    end_array();
    break;
  case Kind::Map:
    begin_object();
    for (const Member& member : v.as_object()) {
      key(member.key);
      value(member.value);
    }
    end_object();
    break;
  }
}

void append_float(std::string& out, double f) {
  if (!std::isfinite(f)) {
    out.append("null");
    return;
  }
  // Shortest round-trip digits and their exponent, then laid out positionally where the
  // decimal exponent is small and in scientific notation otherwise.
  std::array<char, 40> buffer{};
  auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), f, std::chars_format::scientific);
  std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const auto e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  // The exponent reads like "+03" or "-07": atoi accepts the plus sign, and the copy supplies the
  // terminator a string_view lacks.
  const int exponent = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1; // digits before the decimal point

  // 1500 gives digits 15 and point 4, so two zeros are added: 1500.0. 12.5 gives digits 125 and
  // point 2 and is split there. 0.00015 gives point -3, so three zeros follow "0.". 1e16 has point
  // 17 and stays scientific.
  if (point >= length && point <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(point - length), '0');
    out.append(".0");
  } else if (point > 0 && point <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.append(std::to_string(exponent));
  }
}

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : s) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative, fall below 0x20 and be
    // escaped by mistake.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
    case '"':
      out.append("\\\"");
      break;
    case '\\':
      out.append("\\\\");
      break;
    case '\b':
      out.append("\\b");
      break;
    case '\f':
      out.append("\\f");
      break;
    case '\n':
      out.append("\\n");
      break;
    case '\r':
      out.append("\\r");
      break;
    case '\t':
      out.append("\\t");
      break;
    default:
      if (byte < 0x20) {
        out.append("\\u00");
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
      } else {
        out.push_back(c);
      }
    }
  }
  out.push_back('"');
}

} // namespace zorlan::core::json
