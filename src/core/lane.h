#pragma once

// A lane: worker threads for one kind of work, sized for it, so that a kind that waits long
// (sign-ins, transfers, keying) never holds the threads that short work needs. A lane may bound
// how many tasks wait for a thread, and it can be cancelled: the running tasks' cancellation
// tokens fire (core/cancellation.h) and what still waits is dropped, answered by its own
// `dropped` callback where it has one.

#include "core/cancellation.h"
#include "core/executor.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorlan::core {

struct LaneOptions {
  std::string name; // the threads' name (15 characters shown)
  std::size_t threads = 1;
  // Tasks that may wait for a thread; post_or_drop() beyond it drops the task as full.
  std::size_t max_waiting = SIZE_MAX;
};

class Lane final : public Executor {
public:
  explicit Lane(LaneOptions options);
  // Finishes what waits (unless cancelled), then joins.
  ~Lane() override;
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  // Never dropped for want of room; dropped without a word once the lane is cancelled.
  void post(std::function<void()> task) override;
  void post_or_drop(std::function<void()> task, std::function<void(Dropped)> dropped) override;

  // Fires the running tasks' cancellation, drops every waiting task and every later one.
  // Returns at once; the threads end as their tasks notice.
  void cancel();
  bool cancelled() const;

  const std::string& name() const { return options_.name; }
  std::size_t waiting() const;
  std::size_t running() const;

private:
  struct Task {
    std::function<void()> run;
    std::function<void(Dropped)> dropped;
  };
  void work();

  const LaneOptions options_;
  const CancelToken token_ = CancelToken::make();
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> waiting_;
  std::size_t running_ = 0;
  bool cancelled_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

} // namespace zorlan::core
