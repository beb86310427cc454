#include "shell/x11_display_power.h"

#include "core/log.h"
#include "shell/x11_connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <mutex>
// Xlib's macros would rename our own types.
#undef Status
#undef Bool

namespace zorlan::shell {
namespace {

bool screen_saver_active(Display* display) {
  int event_base = 0;
  int error_base = 0;
  if (XScreenSaverQueryExtension(display, &event_base, &error_base) == 0) {
    return false;
  }
  XScreenSaverInfo info{};
  return XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info) != 0 &&
         info.state == ScreenSaverOn;
}

bool dpms_below_on(Display* display) {
  int event_base = 0;
  int error_base = 0;
  if (DPMSQueryExtension(display, &event_base, &error_base) == 0 || DPMSCapable(display) == 0) {
    return false;
  }
  CARD16 level = 0;
  BOOL enabled = 0;
  return DPMSInfo(display, &level, &enabled) != 0 && enabled != 0 && level != DPMSModeOn;
}

} // namespace

std::optional<bool> x11_displays_awake() {
  // Qt's connection belongs to the GUI thread, and the watch's to its events.
  static std::mutex mutex;
  static Display* display = nullptr;
  static bool opened = false;
  std::lock_guard lock(mutex);
  if (!opened) {
    opened = true;
    if (Display* qt = x11_qt_display(); qt != nullptr) {
      display = XOpenDisplay(DisplayString(qt));
    }
  }
  if (display == nullptr) {
    return std::nullopt;
  }
  return !screen_saver_active(display) && !dpms_below_on(display);
}

X11DisplaySleepWatch::X11DisplaySleepWatch(Changed changed) : changed_(std::move(changed)) {}

X11DisplaySleepWatch::~X11DisplaySleepWatch() {
  notifier_.reset();
  if (display_ != nullptr) {
    XCloseDisplay(static_cast<Display*>(display_));
  }
}

void X11DisplaySleepWatch::start() {
  Display* qt = x11_qt_display();
  if (display_ != nullptr || qt == nullptr) {
    return; // started already, or not an X11 desktop
  }
  Display* display = XOpenDisplay(DisplayString(qt));
  if (display == nullptr) {
    core::log_line("window-recovery", "cannot open the X display: display sleep is not observed");
    return;
  }
  int error_base = 0;
  if (XScreenSaverQueryExtension(display, &event_base_, &error_base) == 0) {
    XCloseDisplay(display);
    core::log_line("window-recovery",
                   "no screen saver extension on the X server: display sleep is not observed");
    return;
  }
  display_ = display;
  // One root: the server saves and restores all its screens together.
  XScreenSaverSelectInput(display, DefaultRootWindow(display), ScreenSaverNotifyMask);
  asleep_ = screen_saver_active(display);
  notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { read_events(); });
  // The query above may already have queued an event the socket will not signal again.
  read_events();
}

void X11DisplaySleepWatch::read_events() {
  auto* display = static_cast<Display*>(display_);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != event_base_ + ScreenSaverNotify) {
      continue;
    }
    // Cycle (the saver changing its picture) keeps the displays asleep; a repeated On or Off
    // (a saver forced twice) changes nothing.
    const int state = reinterpret_cast<XScreenSaverNotifyEvent*>(&event)->state;
    const bool asleep = state == ScreenSaverOn || state == ScreenSaverCycle;
    if (asleep != asleep_) {
      asleep_ = asleep;
      changed_(asleep);
    }
  }
}

} // namespace zorlan::shell
