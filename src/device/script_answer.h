#pragma once

// Reads the one line of JSON an automation script prints.

#include "device/confinement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::device {

// Whether a script's error text holds `piece` (case-sensitive), for the code tables.
bool text_contains(std::string_view text, std::string_view piece);

// Chooses the code of a script's error from its text and its optional error number.
using ScriptErrorCode = std::string_view (*)(std::string_view text,
                                             std::optional<std::int64_t> number);

// The trimmed output, when it is JSON and not an object with a string `error` member. Not JSON:
// "internal" "{label} output not JSON: {reader's message}: {first 200 characters}". An error:
// `code_for` of its text and of `errorNumber` (an integer that fits 64 bits), with its text.
FsResult<std::string> script_answer(std::string_view output, std::string_view label,
                                    ScriptErrorCode code_for);

} // namespace zorlan::device
