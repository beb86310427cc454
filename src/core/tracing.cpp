#include "core/tracing.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace zorlan::core {
namespace {

std::atomic<bool>& tracing_flag() {
  static std::atomic<bool> on = [] {
    const char* value = std::getenv("ZORLAN_TRACE");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return on;
}

} // namespace

bool tracing() {
  return tracing_flag().load(std::memory_order_relaxed);
}

void set_tracing(bool on) {
  tracing_flag().store(on, std::memory_order_relaxed);
}

} // namespace zorlan::core
