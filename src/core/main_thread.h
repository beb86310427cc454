#pragma once

// The thread that owns windows. Code elsewhere reaches it with post() (fire and forget) or
// call() (run there and wait). Never hold a lock across call(): the main thread may need it.

#include "core/executor.h"
#include "core/lock_check.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace zorlan::core {

inline constexpr const char* kQuittingText = "the application is quitting";

// What call() throws once the main thread's loop has stopped for good: the hop can never be
// answered, and waiting for it would hold the exit.
class QuittingError final : public std::runtime_error {
public:
  QuittingError() : std::runtime_error(kQuittingText) {}
};

// The calls waiting for one main thread, and whether its loop still runs.
class MainThreadGate {
public:
  struct Ticket;
  // Throws QuittingError once closed.
  std::shared_ptr<Ticket> enter();
  // On the main thread: false when the caller gave up waiting, so the call must not run.
  bool begin(Ticket& ticket);
  void end(Ticket& ticket);
  // Returns once the call has run; throws QuittingError when the loop stopped before it began.
  void await(Ticket& ticket);
  // The loop has stopped for good; wakes every waiting caller.
  void close();
  bool closed() const;

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
};

class MainThread : public Executor {
public:
  virtual bool is_current() const = 0;

  // Runs `fn` on the main thread and returns its result; runs inline when already there.
  // Throws QuittingError when the loop has stopped (or stops) before `fn` could run there.
  template <class F> std::invoke_result_t<F> call(F fn) {
    if (is_current()) {
      return fn();
    }
    lock_check::hop_to_main_thread("MainThread::call");
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::future<R> result = task->get_future();
    std::shared_ptr<MainThreadGate> gate = call_gate();
    std::shared_ptr<MainThreadGate::Ticket> ticket = gate->enter();
    post([gate, ticket, task] {
      if (gate->begin(*ticket)) {
        (*task)();
        gate->end(*ticket);
      }
    });
    gate->await(*ticket);
    return result.get();
  }

  // The loop has stopped for good: waiting and later calls throw QuittingError.
  void stop_calls() { call_gate()->close(); }

protected:
  // Every object standing for the same thread must answer the same gate.
  virtual std::shared_ptr<MainThreadGate> call_gate() const { return gate_; }

private:
  std::shared_ptr<MainThreadGate> gate_ = std::make_shared<MainThreadGate>();
};

// A queue that runs on the thread that calls run(): the main thread of headless tools.
class LoopMainThread final : public MainThread {
public:
  void post(std::function<void()> task) override;
  bool is_current() const override;
  void run(); // until quit()
  void quit();

private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::thread::id owner_{};
  bool quitting_ = false;
};

// Tests: the creating thread is the main thread; posted work waits for run_pending().
class ManualMainThread final : public MainThread {
public:
  ManualMainThread() : owner_(std::this_thread::get_id()) {}
  void post(std::function<void()> task) override;
  bool is_current() const override { return std::this_thread::get_id() == owner_; }

  // Runs queued tasks, including those they post, until none is left; returns how many ran.
  std::size_t run_pending();
  // Blocks until at least one task is queued (for tests with a worker thread).
  void wait_for_task();

private:
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> tasks_;
  std::thread::id owner_;
};

} // namespace zorlan::core
