#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zorlan::test {

// Collects the log lines written while it lives, instead of sending them to stderr.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;

private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

} // namespace zorlan::test
