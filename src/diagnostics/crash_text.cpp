/*
 * Cleans report values and finds keys in lines that may not be whole JSON. json_string_field and
 * json_nested_string_field first parse the line through json_fragment and look the key up in the
 * result; when that gives no string, they scan the raw text. The scans share
 * json_field_value_start, which finds a quoted key followed by a colon. Positions are byte offsets
 * into the text passed in, and no state is kept between calls.
 */
#include "diagnostics/crash_text.h"

#include "core/text.h"
#include "core/utf8_text.h"

namespace zorlan::diagnostics {
namespace json = core::json;

namespace {

bool is_ascii_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view without_trailing_commas(std::string_view line) {
  while (!line.empty() && line.back() == ',') {
    line.remove_suffix(1);
  }
  return line;
}

const json::Value* member(const std::optional<json::Value>& document, std::string_view key) {
  return document && document->is_object() ? document->find(key) : nullptr;
}

// The next value position of `key` after `previous` (the first from 0 when there is none).
std::optional<std::size_t> next_value_start(std::string_view text, std::string_view key,
                                            std::optional<std::size_t> previous) {
  // Starting one byte after the last value position makes the callers' loops advance. A value
  // position at the end of the text puts the start past it, which ends them.
  return json_field_value_start(text, key, previous ? *previous + 1 : 0);
}

} // namespace

std::optional<std::string> sanitize_value(std::string_view text, std::size_t max_chars) {
  if (text.find_first_of("/\\") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out;
  std::size_t chars = 0;
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = core::utf8::scalar_at(text, i);
    if (core::is_white_space(c)) {
      // White space before the first kept character sets nothing, and a run at the end of the text
      // is remembered but not written.
      pending_space = !out.empty();
    } else {
      if (pending_space) {
        // The joining space counts towards the limit: "a  b" with a limit of 2 gives "a ".
        if (chars == max_chars) {
          break;
        }
        out.push_back(' ');
        ++chars;
        pending_space = false;
      }
      if (chars == max_chars) {
        break;
      }
      out.append(text.substr(i, length));
      ++chars;
    }
    i += length;
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::size_t> json_field_value_start(std::string_view text, std::string_view key,
                                                  std::size_t start) {
  if (start >= text.size() || core::utf8::continues(text[start])) {
    return std::nullopt;
  }
  const std::string needle = "\"" + std::string(key) + "\"";
  for (std::size_t from = start;;) {
    const std::size_t found = text.find(needle, from);
    if (found == std::string_view::npos) {
      return std::nullopt;
    }
    std::size_t at = found + needle.size();
    while (at < text.size() && is_ascii_white_space(text[at])) {
      ++at;
    }
    if (at < text.size() && text[at] == ':') {
      ++at;
      while (at < text.size() && is_ascii_white_space(text[at])) {
        ++at;
      }
      // This equals text.size() when nothing follows the colon, so a caller must check it before
      // reading a byte there.
      return at;
    }
    // One byte on and not past the match, because its closing quote may open the next one, as in
    // "key"key":1.
    from = found + 1;
  }
}

std::optional<std::string> json_string_field_fragment(std::string_view text, std::string_view key) {
  for (auto at = next_value_start(text, key, std::nullopt); at;
       at = next_value_start(text, key, at)) {
    if (*at + 1 >= text.size() || text[*at] != '"') {
      continue;
    }
    std::size_t close = *at + 1;
    while (close < text.size() && text[close] != '"') {
      // A backslash takes the next byte with it, so an escaped quote does not close the string. An
      // escape cut off at the end jumps past the text and counts as unclosed.
      close += text[close] == '\\' ? std::size_t{2} : std::size_t{1};
    }
    if (close >= text.size()) {
      continue;
    }
    // The slice keeps both quotes, so it is a JSON document of its own and the parser decodes the
    // escapes. A closed string that does not parse ends the search.
    auto decoded = json::parse(text.substr(*at, close - *at + 1));
    if (!decoded || !decoded->is_string()) {
      return std::nullopt;
    }
    return decoded->as_string();
  }
  return std::nullopt;
}

std::optional<json::Value> json_fragment(std::string_view line) {
  const std::string_view body = without_trailing_commas(line);
  if (auto whole = json::parse(body)) {
    return std::move(*whole);
  }
  // A lone member such as "a": 1, is read as {"a": 1} once the comma is gone.
  if (auto wrapped = json::parse("{" + std::string(body) + "}")) {
    return std::move(*wrapped);
  }
  return std::nullopt;
}

std::optional<std::string> json_string_field(std::string_view line, std::string_view key) {
  const auto document = json_fragment(line);
  if (const json::Value* value = member(document, key); value != nullptr && value->is_string()) {
    return value->as_string();
  }
  // Also reached when the line parsed but has no such string at its top level, so a key nested
  // deeper can still be found.
  return json_string_field_fragment(line, key);
}

std::optional<std::string> json_nested_string_field(std::string_view line, std::string_view outer,
                                                    std::string_view inner) {
  const auto document = json_fragment(line);
  if (const json::Value* object = member(document, outer);
      object != nullptr && object->is_object()) {
    if (const json::Value* value = object->find(inner); value != nullptr && value->is_string()) {
      return value->as_string();
    }
  }
  const auto at = json_field_value_start(line, outer, 0);
  if (!at || *at >= line.size() || line[*at] != '{') {
    return std::nullopt;
  }
  // The scan runs to the end of the line, since a cut line may lack the closing brace.
  return json_string_field_fragment(line.substr(*at + 1), inner);
}

std::optional<std::size_t> json_bool_field_end(std::string_view line, bool expected) {
  const std::string_view literal = expected ? "true" : "false";
  for (auto at = next_value_start(line, "triggered", std::nullopt); at;
       at = next_value_start(line, "triggered", at)) {
    if (line.substr(*at, literal.size()) != literal) {
      continue;
    }
    const std::size_t end = *at + literal.size();
    // The literal must end here, so trueish is passed over. In "triggered":true, the value starts
    // at 12 and the answer is 16.
    if (end == line.size() || is_ascii_white_space(line[end]) || line[end] == ',' ||
        line[end] == '}' || line[end] == ']') {
      return end;
    }
  }
  return std::nullopt;
}

} // namespace zorlan::diagnostics
