#include "shell/shell_key_monitor.h"

#include "shell/qt_local_key_monitor.h"
#include "shell/x11_raw_key_monitor.h"

#include <QGuiApplication>
#include <cstdlib>
#include <string_view>

namespace zorlan::shell {
namespace {

bool equals(const char* value, std::string_view expected) {
  return value != nullptr && std::string_view(value) == expected;
}

} // namespace

bool local_keys_only(const char* platform_name, const char* session_type,
                     const char* switch_value) {
  // Under Wayland the X server is a compatibility layer that sees only its own clients' keys.
  return equals(switch_value, "local") || equals(platform_name, "wayland") ||
         equals(session_type, "wayland");
}

ShellKeyMonitor::ShellKeyMonitor()
    : local_only_(local_keys_only(QGuiApplication::platformName().toUtf8().constData(),
                                  std::getenv("XDG_SESSION_TYPE"),
                                  std::getenv("ZORLAN_KEY_MONITOR"))) {}

ShellKeyMonitor::~ShellKeyMonitor() = default;

bool ShellKeyMonitor::global_available() {
  if (!global_available_) {
    global_available_ = !local_only_ && x11_raw_key_events_available();
  }
  return *global_available_;
}

void ShellKeyMonitor::start(platform::KeyReportCallback callback) {
  if (global_ || local_) {
    return;
  }
  if (global_available()) {
    // Raw events include the keys typed into our own windows: no filter beside them, so each
    // key is reported once.
    global_ = X11RawKeyMonitor::start(callback);
    if (global_) {
      return;
    }
  }
  local_ = std::make_unique<QtLocalKeyMonitor>(std::move(callback));
}

} // namespace zorlan::shell
