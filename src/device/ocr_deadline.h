#pragma once

// The time a text recognition may take, checked between pages and inside the recogniser's
// progress reports; a cancelled call (its budget spent, the application quitting) counts as
// past it too. The clock is injected so that tests can move past the limit at will.

#include "core/cancellation.h"

#include <chrono>
#include <functional>

namespace zorlan::device {

class OcrDeadline {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit OcrDeadline(std::chrono::seconds limit,
                       Clock now = [] { return std::chrono::steady_clock::now(); })
      : now_(std::move(now)), end_(now_() + limit) {}

  bool passed() const { return now_() > end_ || core::cancellation_requested(); }

private:
  Clock now_;
  std::chrono::steady_clock::time_point end_;
};

inline constexpr std::chrono::seconds kOcrTimeLimit{110};
inline constexpr const char* kOcrTimeoutMessage = "ocr exceeded 110s";

} // namespace zorlan::device
