#pragma once

// The assistant's own code on this computer: a shell script through bash, or a JavaScript for
// Automation script (no such runner on Linux: that call answers "unsupported"). Both run only
// while the user's switch is on, in the home folder or a folder inside the grants.

#include "device/confinement.h"
#include "device/program_run.h"
#include "device/program_table.h"
#include "device/program_tool_args.h"

#include <string_view>

namespace zorlan::device {

inline constexpr std::string_view kScriptsDisabled = "script execution is disabled in settings";
inline constexpr std::uint64_t kLongestScriptSecs = 600;

enum class ScriptKind : std::uint8_t { shell, jxa };

DeviceFsError scripts_disabled();
// `timeoutSecs` as run: 0 is raised to 1, anything above 600 lowered to 600.
std::uint64_t script_timeout_secs(std::uint64_t requested);

// On the blocking pool. `enabled` is the switch as read once for this call.
FsResult<RunOutput> device_script_run(ScriptKind kind, const ScriptArgs& args, bool enabled,
                                      const Confinement& confinement,
                                      const ProgramTable& programs);

} // namespace zorlan::device
