#pragma once

// A main thread of its own for tests that need one, as Qt's GUI thread is, and marked as that
// thread (core/gui_thread.h): posted tasks run there in order, and call() from any other thread
// waits for its turn. A task running there can wait until other threads have queued work behind
// it, which lets a test set up an interleaving without timing.

#include "core/gui_thread.h"
#include "core/main_thread.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zorlan::test {

class GuiThread final : public core::MainThread {
public:
  GuiThread()
      : thread_([this] {
          core::mark_gui_thread();
          loop_.run();
        }) {}
  GuiThread(const GuiThread&) = delete;
  GuiThread& operator=(const GuiThread&) = delete;
  ~GuiThread() override {
    loop_.quit(); // after what is queued
    thread_.join();
    stop_calls();
  }

  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      ++queued_;
    }
    queued_changed_.notify_all();
    loop_.post([this, task = std::move(task)] {
      {
        std::lock_guard lock(mutex_);
        --queued_;
      }
      task();
    });
  }
  bool is_current() const override { return std::this_thread::get_id() == thread_.get_id(); }

  // From a task on this thread: waits until `count` tasks are queued behind it.
  void wait_until_queued(std::size_t count) {
    std::unique_lock lock(mutex_);
    queued_changed_.wait(lock, [&] { return queued_ >= count; });
  }

private:
  core::LoopMainThread loop_;
  std::mutex mutex_;
  std::condition_variable queued_changed_;
  std::size_t queued_ = 0;
  std::thread thread_; // last: it starts running the loop at once
};

} // namespace zorlan::test
