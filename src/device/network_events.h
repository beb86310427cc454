#pragma once

// Tells every window "desktop-network-changed" (payload null) when this computer's network
// configuration changes. Nothing is coalesced here; the pages debounce.

#include "platform/event_emitter.h"

#include <atomic>
#include <functional>
#include <string_view>

namespace zorlan::device::network_events {

inline constexpr std::string_view kNetworkChangedEvent = "desktop-network-changed";

// Starts the process's watcher with a callback; false when it could not be set up.
using Registrar = std::function<bool(std::function<void()>)>;

class NetworkEvents {
public:
  explicit NetworkEvents(Registrar registrar);
  // The first call stores the emitter and starts the watcher; later calls do nothing. A watcher
  // that cannot start is logged and the application goes on without network notices.
  void register_emitter(platform::EventEmitter& events);
  // One batch of changes: one event to every window. Emission errors are dropped.
  void changed();
  // Before the emitter goes: later changes emit nothing.
  void release();

private:
  Registrar registrar_;
  std::atomic<bool> registered_{false};
  std::atomic<platform::EventEmitter*> events_{nullptr};
};

// The process's one instance, over the netlink watcher.
NetworkEvents& process_network_events();

} // namespace zorlan::device::network_events
