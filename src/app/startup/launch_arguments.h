#pragma once

#include <span>
#include <string>

namespace zorlan::app {

inline constexpr const char* kAutostartArgument = "--autostart";

// True when one argument (the program path included) is exactly "--autostart".
bool has_autostart_arg(std::span<const std::string> arguments);

} // namespace zorlan::app
