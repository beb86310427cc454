#pragma once

// Shared pieces of the sign-in flow tests.

#include "auth/cancel_registry.h"

#include <filesystem>

namespace zorlan::test {

// Open file descriptors of this process: a listener left open shows up here.
inline std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Ends every running sign-in wait when it goes out of scope.
struct CancelAllWaitsOnExit {
  CancelAllWaitsOnExit() = default;
  CancelAllWaitsOnExit(const CancelAllWaitsOnExit&) = delete;
  CancelAllWaitsOnExit& operator=(const CancelAllWaitsOnExit&) = delete;
  ~CancelAllWaitsOnExit() { (void)auth::oauth_cancel_registry::cancel_other_oauth_polls("-"); }
};

} // namespace zorlan::test
