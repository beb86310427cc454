/*
 * Keeps the times of the last gesture and the last admitted opening per window, under one lock;
 * record_gesture writes the first, and admit checks both before writing the second.
 */
#include "app/external_open_gate.h"

namespace zorlan::app {

void ExternalOpenGate::record_gesture(std::string_view window, core::MonotonicTime at) {
  // If the lock cannot be had, the gesture is dropped silently; admit reports that failure
  // instead.
  if (auto windows = windows_.lock()) {
    auto found = (*windows)->find(window);
    if (found == (*windows)->end()) {
      found = (*windows)->emplace(std::string(window), WindowRecord{}).first;
    }
    found->second.gesture = at;
  }
}

core::Status ExternalOpenGate::admit(std::string_view window, core::MonotonicTime now,
                                     bool needs_gesture) {
  auto windows = windows_.lock();
  if (!windows) {
    return core::err("poisoned lock: another task failed inside");
  }
  auto found = (*windows)->find(window);
  if (found == (*windows)->end()) {
    found = (*windows)->emplace(std::string(window), WindowRecord{}).first;
  }
  WindowRecord& record = found->second;
  if (record.opened && now - *record.opened < kOpenSpacing) {
    return core::err(std::string(kOpenTooOftenText));
  }
  if (needs_gesture) {
    // One gesture serves one opening: after a gesture at 10 s and an opening at 11 s, further
    // requests fail until a newer gesture is recorded.
    const bool fresh = record.gesture && now - *record.gesture <= kOpenGestureMaxAge &&
                       (!record.opened || *record.gesture > *record.opened);
    if (!fresh) {
      return core::err(std::string(kOpenNeedsGestureText));
    }
  }
  // Set on success alone, so refused attempts do not lengthen the wait.
  record.opened = now;
  return {};
}

} // namespace zorlan::app
