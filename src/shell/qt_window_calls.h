#pragma once

// For QtWindowSystem's own files: how a call reaches the window it names on the GUI thread.

#include "shell/qt_window_system.h"

#include <fmt/format.h>
#include <string>

namespace zorlan::shell {

inline std::string missing_window(std::string_view label) {
  return fmt::format("window not found: {}", label);
}

// Runs `fn` on the main thread with the window labelled `label`; without one, the answer is the
// missing-window error.
template <class R, class Fn> R QtWindowSystem::on_window(std::string_view label, Fn fn) {
  return main_thread_.call([&]() -> R {
    Entry* entry = find(label);
    if (entry == nullptr) {
      return core::err(missing_window(label));
    }
    return fn(*entry);
  });
}

} // namespace zorlan::shell
