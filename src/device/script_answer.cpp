/*
 * Judges the output of a script and passes it on as a tool result. The output is trimmed and
 * parsed only to check it: on success the trimmed text itself is returned, not a rewritten form of
 * the parsed value. An object whose `error` is a string turns into a failure whose code the
 * caller's function picks.
 */
#include "device/script_answer.h"

#include "core/json.h"
#include "core/text.h"
#include "core/utf8_text.h"

#include <fmt/format.h>

namespace zorlan::device {
namespace {

constexpr std::size_t kQuotedOutputChars = 200;

} // namespace

bool text_contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

FsResult<std::string> script_answer(std::string_view output, std::string_view label,
                                    ScriptErrorCode code_for) {
  const std::string_view trimmed = core::trim_white_space(output);
  auto parsed = core::json::parse(trimmed);
  if (!parsed) {
    return core::err_with(DeviceFsError::internal(
        fmt::format("{} output not JSON: {}: {}", label, parsed.error().to_string(),
                    core::utf8::first_chars(core::utf8_lossy(trimmed), kQuotedOutputChars))));
  }
  if (parsed->is_object()) {
    const core::json::Value* error = parsed->find("error");
    if (error != nullptr && error->is_string()) {
      std::optional<std::int64_t> number;
      if (const core::json::Value* n = parsed->find("errorNumber"); n != nullptr) {
        // A number may parse as signed or unsigned. One above INT64_MAX, a float or a string
        // leaves `number` empty, and the error is still reported by its text.
        if (n->kind() == core::json::Kind::Int) {
          number = n->as_int();
        } else if (n->kind() == core::json::Kind::UInt &&
                   n->as_uint() <= static_cast<std::uint64_t>(INT64_MAX)) {
          number = static_cast<std::int64_t>(n->as_uint());
        }
      }
      return core::err_with(
          DeviceFsError{code_for(error->as_string(), number), error->as_string()});
    }
  }
  return std::string(trimmed);
}

} // namespace zorlan::device
