#pragma once

// Once the event loop has ended, the process is gone within a bound whatever is still in flight:
// a task that cannot be cancelled (a stuck disk, a hop that nobody will answer) must not keep
// the windows of a quitting application on the screen. State files need no help: each write
// replaces its file whole, so ending in the middle leaves the old file or the new one.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zorlan::shell {

// The time the orderly teardown gets after the loop has ended.
inline constexpr std::chrono::milliseconds kExitDeadline{2000};

class ExitDeadline {
public:
  // Ends the process with `status` unless disarm() comes within `limit`.
  explicit ExitDeadline(int status, std::chrono::milliseconds limit = kExitDeadline);
  ~ExitDeadline(); // disarms
  ExitDeadline(const ExitDeadline&) = delete;
  ExitDeadline& operator=(const ExitDeadline&) = delete;

  void disarm();

private:
  std::mutex mutex_;
  std::condition_variable disarmed_changed_;
  bool disarmed_ = false;
  std::thread thread_;
};

} // namespace zorlan::shell
