/*
 * Routes log lines into a vector under a lock through a sink that holds `this`, so the destructor
 * clears the sink.
 */
#include "support/log_capture.h"

#include "core/log.h"

namespace zorlan::test {

LogCapture::LogCapture() {
  core::set_log_sink([this](std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  });
}

LogCapture::~LogCapture() {
  core::set_log_sink(nullptr);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

} // namespace zorlan::test
