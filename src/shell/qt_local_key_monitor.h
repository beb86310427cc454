#pragma once

// The keys typed into our own windows, from an application event filter that never consumes
// an event: where no system-wide source exists (Wayland, a server without XInput 2.1).

#include "platform/key_monitor.h"
#include "platform/key_reports.h"

#include <QObject>

namespace zorlan::shell {

// The class of one key from Qt's key and its native virtual key (the keysym on X11 and
// Wayland); the native key tells the Shift sides apart.
platform::KeyClass classify_qt_key(int qt_key, std::uint32_t native_virtual_key);

class QtLocalKeyMonitor final : public QObject {
public:
  explicit QtLocalKeyMonitor(platform::KeyReportCallback callback);
  ~QtLocalKeyMonitor() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  platform::KeyReportCallback callback_;
  // A key event reaches the window and then the widgets inside it; the tracker drops the
  // repeated Shift reports, and repeated other reports only end a pair as the first did.
  platform::KeyReportTracker tracker_;
};

} // namespace zorlan::shell
