#pragma once

// Starting this program again after a restart was asked for.

#include <string>

namespace zorlan::shell {

// Starts `executable` with this process's arguments (argv[1] on) and environment; the new
// process outlives this one. A failure to start is logged.
void start_relaunched(const std::string& executable, int argc, char** argv);

} // namespace zorlan::shell
