#pragma once

// Text-level helpers for the pet record tests: parse, read and write through the same
// JSON layer the app uses.

#include "core/json.h"
#include "core/json_read.h"
#include "core/json_writer.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace zorlan::pets::test {

// The parsed value; a parse error fails the current test and gives null.
inline core::json::Value parse_json(std::string_view text) {
  auto parsed = core::json::parse(text);
  if (!parsed) {
    ADD_FAILURE() << "not JSON: " << text << ": " << parsed.error().to_string();
    return core::json::Value();
  }
  return std::move(parsed).value();
}

// The error of reading `text` with `reader`, "message at line L column C"; empty when the
// read succeeds.
template <class T, class Reader> std::string read_error(std::string_view text, Reader reader) {
  auto result = core::json::read_document<T>(text, reader);
  return result ? std::string() : result.error().to_string();
}

template <class T, class WriteFn>
std::string write_json(const T& record, WriteFn write, core::json::Style style) {
  std::string out;
  core::json::Writer w(out, style);
  write(w, record);
  return out;
}

} // namespace zorlan::pets::test
