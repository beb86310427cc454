#pragma once

// Where tasks run: the main thread, the runtime pool for asynchronous commands and timers,
// and the lanes (core/lane.h) for file, process and network work.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zorlan::core {

// Why a task was not run.
enum class Dropped : std::uint8_t {
  full,    // too many tasks already wait
  stopped, // the executor no longer takes work: the application is quitting
};

class Executor {
public:
  virtual ~Executor() = default;
  virtual void post(std::function<void()> task) = 0;
  // For work that must be answered whether or not it runs: `dropped` runs in place of `task`
  // when the executor has no room for it or stops before it starts. Executors that never drop
  // work simply run `task`.
  virtual void post_or_drop(std::function<void()> task, std::function<void(Dropped)> dropped) {
    (void)dropped;
    post(std::move(task));
  }
};

// Runs a task, logging what it throws: a worker thread must not end the process for one task.
void run_guarded(const std::function<void()>& task, std::string_view pool);

// A fixed set of named worker threads taking tasks in order of arrival.
class ThreadPool final : public Executor {
public:
  ThreadPool(std::size_t threads, std::string name);
  ~ThreadPool() override; // finishes queued tasks, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> task) override;

private:
  void work();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Runs each task where it is posted: for code whose caller provides no pool.
class InlineExecutor final : public Executor {
public:
  void post(std::function<void()> task) override { task(); }
};

// Tests: tasks wait until the test runs them.
class ManualExecutor final : public Executor {
public:
  void post(std::function<void()> task) override;
  std::size_t pending() const;
  // Runs the oldest task; false when there was none.
  bool run_one();
  // Runs tasks, including those posted meanwhile, until none is left; returns how many ran.
  std::size_t run_all();

private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

} // namespace zorlan::core
