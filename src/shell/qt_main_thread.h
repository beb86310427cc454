#pragma once

#include "core/main_thread.h"

namespace zorlan::shell {

// The Qt GUI thread as the application's main thread. Every instance stands for the same
// thread, so they share one gate: once the event loop has ended, a call() from any of them
// answers QuittingError instead of waiting.
class QtMainThread final : public core::MainThread {
public:
  void post(std::function<void()> task) override;
  bool is_current() const override;

  // Once the application's event loop is about to end: calls can no longer be answered.
  static void stop_all_calls();

protected:
  std::shared_ptr<core::MainThreadGate> call_gate() const override;
};

} // namespace zorlan::shell
