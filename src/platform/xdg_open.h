#pragma once

// Opens a URL with the desktop's own "xdg-open" and listens for its verdict for a moment. The
// program exits at once with a failure when the desktop has no application for the URL; when it
// is still running after the wait, an application took the URL (generic desktops keep
// "xdg-open" running as long as that application runs). The program runs in a session of its
// own and outlives the application.

#include "core/result.h"

#include <chrono>
#include <string_view>

namespace zorlan::platform {

inline constexpr std::string_view kNoApplicationText =
    "the desktop has no application for this file";

// `program` is "xdg-open" looked up on PATH unless a path is given (tests give a script).
// Answers kNoApplicationText when the program ended with exit code 3 or 4 within the wait,
// "failed to start {program}: {error}" when it could not run at all, else nothing.
core::Status xdg_open(std::string_view url, std::chrono::milliseconds wait,
                      std::string_view program = "xdg-open");

} // namespace zorlan::platform
