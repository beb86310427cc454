#pragma once

// Runs one piece of work on a thread of its own with a stack of a given size and waits for it.
// The built-in application context is built this way. Work that throws ends the thread, not the
// process: the caller hears the failure and decides how to stop.

#include "core/result.h"

#include <cstddef>
#include <functional>

namespace zorlan::shell {

// The exception's text (or the thread's creation error) when the work did not finish.
core::Status run_on_large_stack_thread(std::size_t stack_bytes, const std::function<void()>& work);

} // namespace zorlan::shell
