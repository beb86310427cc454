/*
 * Runs posted tasks from a mutex-guarded queue, either on pool threads or when a test asks. In the
 * pool, posting wakes one worker, which takes the oldest task and runs it with the mutex released;
 * destruction sets the stop flag, wakes all workers and joins them once the queue is drained.
 */
#include "core/executor.h"

#include "core/log.h"

#include <exception>
#include <fmt/format.h>
#include <pthread.h>

namespace zorlan::core {

void run_guarded(const std::function<void()>& task, std::string_view pool) {
  try {
    task();
  } catch (const std::exception& e) {
    log_error("threads", fmt::format("a task on {} failed", pool), e.what());
  } catch (...) {
    log_error("threads", fmt::format("a task on {} failed", pool), "unknown exception");
  }
}

ThreadPool::ThreadPool(std::size_t threads, std::string name) : name_(name) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { work(); });
    // Names show in debuggers and crash reports; Linux allows 15 characters.
    pthread_setname_np(threads_.back().native_handle(), name.substr(0, 15).c_str());
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

void ThreadPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    // An empty queue after the wait means the pool is stopping; testing the queue rather than the
    // flag lets tasks already queued run first.
    if (tasks_.empty()) {
      return;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // Held during the task, the mutex would stall the other workers and deadlock a task that
    // posts.
    lock.unlock();
    run_guarded(task, name_);
    lock.lock();
  }
}

void ManualExecutor::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

std::size_t ManualExecutor::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

bool ManualExecutor::run_one() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) {
      return false;
    }
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  // Called without the lock so the task may post; unlike in the pool, its exceptions reach the
  // caller.
  task();
  return true;
}

std::size_t ManualExecutor::run_all() {
  std::size_t ran = 0;
  while (run_one()) {
    ++ran;
  }
  return ran;
}

} // namespace zorlan::core
