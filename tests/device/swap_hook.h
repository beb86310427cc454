#pragma once

// Changes the disk once, at a point between a check and the use of what was checked, as another
// program could: driven by the test, never by timing.

#include "device/beneath.h"
#include "device/fs_test_seams.h"

#include <functional>
#include <utility>

namespace zorlan::test {

class SwapAt {
public:
  SwapAt(device::HookPoint point, std::function<void()> swap)
      : point_(point), swap_(std::move(swap)) {
    device::set_check_hook_for_tests(
        point, [](void* self) { static_cast<SwapAt*>(self)->fire(); }, this);
  }
  ~SwapAt() { device::set_check_hook_for_tests(point_, nullptr, nullptr); }
  SwapAt(const SwapAt&) = delete;
  SwapAt& operator=(const SwapAt&) = delete;

  bool fired() const { return fired_; }

private:
  void fire() {
    if (!fired_) {
      fired_ = true;
      swap_();
    }
  }

  device::HookPoint point_;
  std::function<void()> swap_;
  bool fired_ = false;
};

// Runs a test body under both ways of opening beneath a grant, restoring the probed one after.
class ForcedMethod {
public:
  explicit ForcedMethod(device::BeneathMethod method) : probed_(device::beneath_method()) {
    device::force_beneath_method_for_tests(method);
  }
  ~ForcedMethod() { device::force_beneath_method_for_tests(probed_); }

private:
  device::BeneathMethod probed_;
};

} // namespace zorlan::test
