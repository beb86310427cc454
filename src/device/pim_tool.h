#pragma once

// The assistant's mail, calendar and reminders actions: one automation script run per action,
// whose one line of JSON is the answer. On Linux the script's runner is absent, so every action
// that gets past the checks answers "unsupported".

#include "device/confinement.h"
#include "device/program_table.h"
#include "device/program_tool_args.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::device {

// The automation script's text. Not written in this build: no runner for it exists here, so it
// could be neither run nor tested. The checks, arguments and answers around it are built.
inline constexpr std::string_view kPimScript =
    "// mail, calendar and reminders script: not written in this build";

// The error code for a script's error text and its optional error number.
std::string_view pim_error_code(std::string_view text, std::optional<std::int64_t> number);
// Whether the action sends, moves or deletes the user's data (the script switch applies).
bool pim_action_needs_switch(std::string_view action);
std::uint64_t pim_timeout_secs(std::string_view action);

// On the blocking pool; answers the script's JSON text.
FsResult<std::string> device_pim(const PimArgs& args, bool scripts_enabled,
                                 const ProgramTable& programs);

} // namespace zorlan::device
