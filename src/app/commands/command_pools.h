#pragma once

// The worker threads behind the dispatcher's lanes, each sized for its kind of work, so that a
// kind that holds its threads long never leaves another without one.

#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "core/lane.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <thread>

namespace zorlan::app::commands {

struct CommandPools {
  static constexpr std::size_t kRuntimeThreads = 4;
  // Saves, the end of a drag, a display recovery's tail, a reminder's delivery: short file work
  // a user waits for, and nothing that waits on anyone else.
  static constexpr std::size_t kShortThreads = 4;
  // Sign-ins wait for the browser up to 180 s each; one per provider at most is meaningful.
  static constexpr std::size_t kWaitThreads = 4;
  static constexpr std::size_t kWaitQueue = 16;
  // Downloads and uploads wait on servers, however slow; more wait their turn.
  static constexpr std::size_t kTransferThreads = 6;
  // The assistant's file tools: a remote caller may send thousands at once, so only a few
  // wait; the rest are refused at once rather than answered minutes late.
  static constexpr std::size_t kDeviceThreads = 4;
  static constexpr std::size_t kDeviceQueue = 64;
  // Keying, scripts and text recognition compete for the cores.
  static std::size_t heavy_threads() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 4);
  }

  core::ThreadPool runtime{kRuntimeThreads, "runtime"};
  core::Lane short_work{{"short", kShortThreads}};
  core::Lane waits{{"waits", kWaitThreads, kWaitQueue}};
  core::Lane transfer{{"transfer", kTransferThreads}};
  core::Lane heavy{{"heavy", heavy_threads()}};
  core::Lane device{{"device", kDeviceThreads, kDeviceQueue}};

  // The dispatcher's lanes, beyond the runtime pool it is built with.
  void attach(Dispatcher& dispatcher) {
    dispatcher.set_lane(Lane::blocking, short_work);
    dispatcher.set_lane(Lane::waits, waits);
    dispatcher.set_lane(Lane::transfer, transfer);
    dispatcher.set_lane(Lane::heavy, heavy);
    dispatcher.set_lane(Lane::device, device);
  }

  // Quit: what waits, transfers or computes for someone who is leaving stops now. The short
  // lane finishes its saves.
  void cancel_long_work() {
    for (core::Lane* lane : std::array{&waits, &transfer, &heavy, &device}) {
      lane->cancel();
    }
  }
};

} // namespace zorlan::app::commands
