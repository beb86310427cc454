#pragma once

// One line per background failure on standard error: "[area] text" or "[area] text: error".

#include <functional>
#include <string_view>

namespace zorlan::core {

void log_line(std::string_view area, std::string_view text);
void log_error(std::string_view area, std::string_view text, std::string_view error);
// A line in a form of its own (no "[area] " prefix added).
void log_raw(std::string_view line);

// Ends the process after one line naming what was broken; for invariants that only a
// programming error can break.
[[noreturn]] void fatal(std::string_view message);

// Replaces where lines go (tests capture them); an empty sink restores standard error.
using LogSink = std::function<void(std::string_view line)>;
void set_log_sink(LogSink sink);

} // namespace zorlan::core
