#pragma once

// The key monitor of the running program: raw key events of the whole X11 desktop where the
// server offers them, else the keys of our own windows. A Wayland session, or the switch
// ZORLAN_KEY_MONITOR=local read at start, always takes our own windows' keys.

#include "platform/key_monitor.h"

#include <memory>
#include <optional>

namespace zorlan::shell {

class QtLocalKeyMonitor;
class X11RawKeyMonitor;

// Whether the session must watch only our own windows, from the platform Qt runs on, the
// session type and the switch.
bool local_keys_only(const char* platform_name, const char* session_type, const char* switch_value);

class ShellKeyMonitor final : public platform::KeyMonitor {
public:
  ShellKeyMonitor();
  ~ShellKeyMonitor() override;

  bool global_available() override;
  void start(platform::KeyReportCallback callback) override;

private:
  bool local_only_;
  // Asked of the server once: a later round trip could leave key events queued unread.
  std::optional<bool> global_available_;
  std::unique_ptr<X11RawKeyMonitor> global_;
  std::unique_ptr<QtLocalKeyMonitor> local_;
};

} // namespace zorlan::shell
