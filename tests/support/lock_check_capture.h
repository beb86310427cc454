#pragma once

// For the tests of the lock check itself: while a capture lives, violations are collected
// instead of failing the test.

#include "core/lock_check.h"

#include <mutex>
#include <utility>
#include <vector>

namespace zorlan::test {

// The process-wide check every test runs under (lock_check_listener.cpp).
void install_failing_lock_check();

class LockCheckCapture {
public:
  LockCheckCapture() {
    core::lock_check::install([this](const core::lock_check::Violation& violation) {
      std::lock_guard lock(mutex_);
      violations_.push_back(violation);
    });
  }
  ~LockCheckCapture() { install_failing_lock_check(); }
  LockCheckCapture(const LockCheckCapture&) = delete;
  LockCheckCapture& operator=(const LockCheckCapture&) = delete;

  std::vector<core::lock_check::Violation> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(violations_, {});
  }

private:
  std::mutex mutex_;
  std::vector<core::lock_check::Violation> violations_;
};

} // namespace zorlan::test
