#include "core/timers.h"

#include "core/executor.h"

namespace zorlan::core {
namespace {

template <class Queue> bool erase_id(Queue& queue, TimerId id) {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->second.id == id) {
      queue.erase(it);
      return true;
    }
  }
  return false;
}

} // namespace

ThreadTimers::ThreadTimers() : thread_([this] { run(); }) {}

ThreadTimers::~ThreadTimers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

TimerId ThreadTimers::schedule(std::chrono::milliseconds delay, std::function<void()> callback) {
  TimerId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    queue_.emplace(std::chrono::steady_clock::now() + delay, Entry{id, std::move(callback)});
  }
  wake_.notify_all();
  return id;
}

bool ThreadTimers::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  return erase_id(queue_, id);
}

void ThreadTimers::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto due = queue_.begin()->first;
    if (std::chrono::steady_clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    auto callback = std::move(queue_.begin()->second.callback);
    queue_.erase(queue_.begin());
    lock.unlock();
    // A callback that throws (a hop after the main loop ended) must not end the process.
    run_guarded(callback, "timers");
    lock.lock();
  }
}

TimerId ManualTimers::schedule(std::chrono::milliseconds delay, std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  const TimerId id = next_id_++;
  queue_.emplace(clock_.monotonic() + delay, Entry{id, std::move(callback)});
  return id;
}

bool ManualTimers::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  return erase_id(queue_, id);
}

std::size_t ManualTimers::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::optional<MonotonicTime> ManualTimers::next_due() const {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) {
    return std::nullopt;
  }
  return queue_.begin()->first;
}

void ManualTimers::advance(std::chrono::milliseconds by) {
  const MonotonicTime target = clock_.monotonic() + by;
  while (true) {
    std::function<void()> callback;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() || queue_.begin()->first > target) {
        break;
      }
      const MonotonicTime due = queue_.begin()->first;
      clock_.advance(
          std::chrono::duration_cast<std::chrono::milliseconds>(due - clock_.monotonic()));
      callback = std::move(queue_.begin()->second.callback);
      queue_.erase(queue_.begin());
    }
    // Unlocked: a callback may schedule, and another thread may too while it runs.
    callback();
  }
  clock_.advance(
      std::chrono::duration_cast<std::chrono::milliseconds>(target - clock_.monotonic()));
}

} // namespace zorlan::core
