#pragma once

namespace zorlan::shell {

// Builds the application, runs its event loop and returns the process's exit status.
int run(int argc, char** argv);

} // namespace zorlan::shell
