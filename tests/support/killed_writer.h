#pragma once

// A writer stopped at a random moment, as a crash or a kill would stop the application: a child
// process writes in a loop and is killed with SIGKILL.

#include <chrono>
#include <functional>

namespace zorlan::test {

// Forks a child that runs `write(n)` for n = 0, 1, ... until it is killed after `delay`; a write
// answering false ends the child with status 2. Answers how many writes completed, or -1 (and
// a test failure) when the child did not die of the kill.
int write_until_killed(const std::function<bool(int)>& write, std::chrono::microseconds delay);

} // namespace zorlan::test
