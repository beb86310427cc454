#include "core/main_thread.h"

namespace zorlan::core {

void LoopMainThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool LoopMainThread::is_current() const {
  std::lock_guard lock(mutex_);
  return owner_ == std::this_thread::get_id();
}

void LoopMainThread::run() {
  std::unique_lock lock(mutex_);
  owner_ = std::this_thread::get_id();
  while (true) {
    wake_.wait(lock, [this] { return quitting_ || !tasks_.empty(); });
    if (tasks_.empty()) {
      break;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  owner_ = {};
}

void LoopMainThread::quit() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  wake_.notify_all();
}

void ManualMainThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  queued_.notify_all();
}

std::size_t ManualMainThread::run_pending() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        return ran;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

void ManualMainThread::wait_for_task() {
  std::unique_lock lock(mutex_);
  queued_.wait(lock, [this] { return !tasks_.empty(); });
}

} // namespace zorlan::core
