#pragma once

// The worker pools behind the dispatcher's lanes, sized for this application.

#include "core/executor.h"

#include <cstddef>

namespace zorlan::app::commands {

struct CommandPools {
  static constexpr std::size_t kRuntimeThreads = 4;
  // File, process and keying work: each may hold a thread for minutes.
  static constexpr std::size_t kBlockingThreads = 6;
  // Downloads wait on servers, however slow: a pool of their own, so they never hold the
  // threads other blocking commands need.
  static constexpr std::size_t kTransferThreads = 4;

  core::ThreadPool runtime{kRuntimeThreads, "runtime"};
  core::ThreadPool blocking{kBlockingThreads, "blocking"};
  core::ThreadPool transfer{kTransferThreads, "transfer"};
};

} // namespace zorlan::app::commands
