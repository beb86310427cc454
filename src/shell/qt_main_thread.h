#pragma once

#include "core/main_thread.h"

namespace zorlan::shell {

// The Qt GUI thread as the application's main thread.
class QtMainThread final : public core::MainThread {
public:
  void post(std::function<void()> task) override;
  bool is_current() const override;
};

} // namespace zorlan::shell
