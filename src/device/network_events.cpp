/*
 * Passes native network change notices on to the windows through an emitter held in an atomic
 * pointer; while that pointer is null, before registering or after release, a change emits
 * nothing.
 */
#include "device/network_events.h"

#include "core/log.h"
#include "platform/network_watch.h"

namespace zorlan::device::network_events {

NetworkEvents::NetworkEvents(Registrar registrar) : registrar_(std::move(registrar)) {}

void NetworkEvents::register_emitter(platform::EventEmitter& events) {
  if (registered_.exchange(true)) {
    return; // the watcher is registered at most once per process
  }
  // Stored before the watcher starts, so that its first callback already finds an emitter.
  events_.store(&events);
  if (!registrar_([this] { changed(); })) {
    core::log_line("network", "native change listener registration failed");
  }
}

void NetworkEvents::changed() {
  if (platform::EventEmitter* events = events_.load()) {
    (void)events->emit_all(kNetworkChangedEvent, "null");
  }
}

void NetworkEvents::release() {
  events_.store(nullptr);
}

NetworkEvents& process_network_events() {
  // Never deleted, so the pointer captured by the watcher's callback stays valid while statics are
  // destroyed at exit.
  static auto* events = new NetworkEvents(platform::zorlan_register_network_events);
  return *events;
}

} // namespace zorlan::device::network_events
