#pragma once

// A main thread of its own for tests that need one, as Qt's GUI thread is: posted tasks run
// there in order, and call() from any other thread waits for its turn. A task running there
// can wait until other threads have queued work behind it, which lets a test set up an
// interleaving without timing.

#include "core/main_thread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zorlan::test {

class GuiThread final : public core::MainThread {
public:
  GuiThread() : thread_([this] { loop(); }) {}
  GuiThread(const GuiThread&) = delete;
  GuiThread& operator=(const GuiThread&) = delete;
  ~GuiThread() override {
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
  }
  bool is_current() const override { return std::this_thread::get_id() == thread_.get_id(); }

  // From a task on this thread: waits until `count` tasks are queued behind it.
  void wait_until_queued(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return tasks_.size() >= count; });
  }

private:
  void loop() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return quitting_ || !tasks_.empty(); });
      if (tasks_.empty()) {
        return;
      }
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool quitting_ = false;
  std::thread thread_; // last: it starts running loop() at once
};

} // namespace zorlan::test
