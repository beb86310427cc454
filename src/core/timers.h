#pragma once

// Cancellable one-shot timers. Callbacks run on the timer's own thread (ThreadTimers) or on
// the thread that advances a manual clock (ManualTimers); they must hop to the main thread
// themselves when they touch windows.

#include "core/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace zorlan::core {

using TimerId = std::uint64_t;

class Timers {
public:
  virtual ~Timers() = default;
  virtual TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
  // True when the timer was still pending and will now never run.
  virtual bool cancel(TimerId id) = 0;
};

class ThreadTimers final : public Timers {
public:
  ThreadTimers();
  ~ThreadTimers() override;
  ThreadTimers(const ThreadTimers&) = delete;
  ThreadTimers& operator=(const ThreadTimers&) = delete;

  TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
  bool cancel(TimerId id) override;

private:
  void run();

  struct Entry {
    TimerId id;
    std::function<void()> callback;
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<MonotonicTime, Entry> queue_;
  TimerId next_id_ = 1;
  bool stopping_ = false;
  std::thread thread_;
};

// Timers driven by a ManualClock: advance() moves the clock to each due time in order and
// runs what falls due, including timers scheduled by the callbacks themselves. Any thread may
// schedule; callbacks run unlocked on the advancing thread.
class ManualTimers final : public Timers {
public:
  explicit ManualTimers(ManualClock& clock) : clock_(clock) {}

  TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
  bool cancel(TimerId id) override;

  void advance(std::chrono::milliseconds by);
  std::size_t pending() const;
  // When the earliest pending timer is due, if any.
  std::optional<MonotonicTime> next_due() const;

private:
  struct Entry {
    TimerId id;
    std::function<void()> callback;
  };
  // A worker may schedule while the test thread advances.
  mutable std::mutex mutex_;
  ManualClock& clock_;
  std::multimap<MonotonicTime, Entry> queue_;
  TimerId next_id_ = 1;
};

} // namespace zorlan::core
