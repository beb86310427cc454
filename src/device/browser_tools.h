#pragma once

// The assistant's browser tools: list, open, read, evaluate in and close tabs, and capture the
// browser's front window, each through one automation script run that prints one line of JSON.
// On Linux the script's runner is absent, so every call that gets past the checks answers
// "unsupported".

#include "device/confinement.h"
#include "device/program_table.h"
#include "device/program_tool_args.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::device {

// The browser script's text. Not written in this build: no runner for it exists here, so it
// could be neither run nor tested. The checks, arguments and answers around it are built.
inline constexpr std::string_view kBrowserScript =
    "// browser script: not written in this build";

inline constexpr std::uint64_t kBrowserScriptSecs = 90;
inline constexpr std::uint64_t kCaptureSecs = 20;

std::string_view browser_error_code(std::string_view text, std::optional<std::int64_t> number);

// One run of the browser script; its JSON text. The blocking pool only.
FsResult<std::string> browser_action(std::string_view action, const BrowserArgs& args,
                                     const ProgramTable& programs);

enum class BrowserCommand : std::uint8_t { tabs, open, read, eval, close };

// The checks, then the script. `scripts_enabled` is the switch as read once for this call.
FsResult<std::string> device_browser(BrowserCommand command, const BrowserArgs& args,
                                     bool scripts_enabled, const ProgramTable& programs);

// {app, mime, base64, bytes} of the front window's capture, taken into a private temporary
// folder under `temp_root` that is removed on every path.
FsResult<std::string> device_browser_screenshot(const BrowserArgs& args,
                                                const ProgramTable& programs,
                                                const std::filesystem::path& temp_root);

} // namespace zorlan::device
