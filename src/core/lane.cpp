/*
 * Runs posted tasks in queue order on a fixed set of threads that share one mutex, one queue and
 * one cancellation token. Destruction lets the queue run empty first, while cancelling empties it
 * at once. Tasks and drop callbacks are called with the mutex released, so they may call back into
 * the lane.
 */
#include "core/lane.h"

#include <optional>
#include <pthread.h>

namespace zorlan::core {

Lane::Lane(LaneOptions options) : options_(std::move(options)) {
  threads_.reserve(options_.threads);
  for (std::size_t i = 0; i < options_.threads; ++i) {
    threads_.emplace_back([this] { work(); });
    // Linux refuses thread names longer than 15 characters plus the terminator.
    pthread_setname_np(threads_.back().native_handle(), options_.name.substr(0, 15).c_str());
  }
}

Lane::~Lane() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

void Lane::post(std::function<void()> task) {
  post_or_drop(std::move(task), nullptr);
}

void Lane::post_or_drop(std::function<void()> task, std::function<void(Dropped)> dropped) {
  std::optional<Dropped> refused;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) {
      refused = Dropped::stopped;
    } else if (dropped && waiting_.size() >= options_.max_waiting) {
      refused = Dropped::full;
    } else {
      waiting_.push_back({std::move(task), std::move(dropped)});
    }
  }
  if (!refused) {
    wake_.notify_one();
  } else if (dropped) {
    dropped(*refused);
  }
}

void Lane::cancel() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) {
      return;
    }
    cancelled_ = true;
    // Emptied under the same lock that sets the flag, so no task can slip in between and be left
    // unanswered.
    dropped.swap(waiting_);
  }
  token_.cancel();
  wake_.notify_all();
  for (Task& task : dropped) {
    if (task.dropped) {
      run_guarded([&] { task.dropped(Dropped::stopped); }, options_.name);
    }
  }
}

bool Lane::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::size_t Lane::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::size_t Lane::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void Lane::work() {
  // Every task on this thread sees the lane's token, so cancel() reaches work in progress.
  const CancelScope scope(token_);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || cancelled_ || !waiting_.empty(); });
    // A stopping thread leaves only once the queue is empty, which is how the destructor finishes
    // waiting work.
    if (waiting_.empty()) {
      if (stopping_ || cancelled_) {
        return;
      }
      continue;
    }
    Task task = std::move(waiting_.front());
    waiting_.pop_front();
    ++running_;
    lock.unlock();
    run_guarded(task.run, options_.name);
    // Destroys the task's captures while the mutex is free, since their destructors may use the
    // lane.
    task = {};
    lock.lock();
    --running_;
  }
}

} // namespace zorlan::core
