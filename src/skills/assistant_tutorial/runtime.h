#pragma once

// The one assistant tutorial run the process may hold, behind its lock.

#include "core/guarded.h"
#include "core/timers.h"
#include "platform/geometry.h"
#include "skills/assistant_tutorial/snapshot.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace zorlan::skills::assistant_tutorial {

struct Run {
  // The armed step timer, cancelled through the timers; none when no timer is armed.
  std::optional<core::TimerId> timer;
  // Raised by every applied transition and every arming: a timer fires only into its own.
  std::uint64_t revision = 0;
  Snapshot snapshot;
  // The main window's screen when the run started.
  platform::Monitor monitor;
};

struct Runtime {
  core::Guarded<std::optional<Run>> run;
};

// Raised by every start; the first run of a process has epoch 1. Never reset or stored.
inline std::atomic<std::uint64_t> RUN_EPOCH{0};

inline std::uint64_t next_run_epoch() {
  return RUN_EPOCH.fetch_add(1) + 1;
}

} // namespace zorlan::skills::assistant_tutorial
