#pragma once

// Every key of the desktop through XInput 2.1 raw key events, selected on the root window for
// the master devices (one report per key), read on the GUI thread from a connection of its own.
// Only raw key events are selected; keysyms are classified and dropped, never kept or logged.

#include "platform/key_monitor.h"
#include "platform/key_reports.h"

#include <memory>

class QSocketNotifier;

namespace zorlan::shell {

// Whether the X server offers raw key events (XInput 2.1) on the key monitor's connection.
bool x11_raw_key_events_available();

class X11RawKeyMonitor {
public:
  // None when the server offers no raw key events or refuses the selection.
  static std::unique_ptr<X11RawKeyMonitor> start(platform::KeyReportCallback callback);
  ~X11RawKeyMonitor();
  X11RawKeyMonitor(const X11RawKeyMonitor&) = delete;
  X11RawKeyMonitor& operator=(const X11RawKeyMonitor&) = delete;

private:
  X11RawKeyMonitor(platform::KeyReportCallback callback, int opcode);
  void read_pending_events();

  platform::KeyReportCallback callback_;
  int opcode_;
  platform::KeyReportTracker tracker_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace zorlan::shell
