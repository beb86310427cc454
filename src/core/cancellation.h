#pragma once

// Asking long work to stop: a token that a lane cancels when the application quits, or that
// runs out at a deadline. The work in progress on a thread sees its token through
// cancellation_requested(), so transfers and child programs deep inside a subsystem can give up
// without every call in between passing the token along.

#include "core/clock.h"

#include <atomic>
#include <memory>
#include <optional>

namespace zorlan::core {

class CancelToken {
public:
  // A token nobody cancels, with no deadline.
  CancelToken() = default;
  static CancelToken make();
  // Cancelled with `parent`, and by itself once `clock` reaches `deadline`.
  static CancelToken with_deadline(const CancelToken& parent, Clock& clock, MonotonicTime deadline);

  void cancel() const;
  bool requested() const;

private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::shared_ptr<const State> parent;
    Clock* clock = nullptr;
    std::optional<MonotonicTime> deadline;
  };
  explicit CancelToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Makes `token` the current thread's for its lifetime; the previous one comes back after.
class CancelScope {
public:
  explicit CancelScope(CancelToken token);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

private:
  CancelToken previous_;
};

// The current thread's token: a default one outside any scope.
const CancelToken& current_cancel_token();
// Whether the work on this thread has been asked to stop.
bool cancellation_requested();

} // namespace zorlan::core
