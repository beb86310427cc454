/*
 * Selects raw key presses and releases on the root window and drains them whenever the
 * connection's socket becomes readable. start() checks the extension, makes the selection, hooks
 * up the notifier and drains once by hand. From then on each key is reduced to a class, passed
 * through the tracker, and reaches the callback only if the tracker yields a report.
 */
#include "shell/x11_raw_key_monitor.h"

#include "shell/x11_connection.h"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <array>

namespace zorlan::shell {
namespace {

constexpr int kRawEventsMajor = 2;
constexpr int kRawEventsMinor = 1;

// The XInput opcode when the server speaks 2.1 or later.
std::optional<int> raw_events_opcode(Display* display) {
  if (display == nullptr) {
    return std::nullopt;
  }
  int opcode = 0;
  int event = 0;
  int error = 0;
  if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error) == 0) {
    return std::nullopt;
  }
  // Passed in as the version wanted and overwritten with the server's answer: 2.0 is turned down,
  // 2.1 accepted.
  int major = kRawEventsMajor;
  int minor = kRawEventsMinor;
  if (XIQueryVersion(display, &major, &minor) != Success || major < kRawEventsMajor ||
      (major == kRawEventsMajor && minor < kRawEventsMinor)) {
    return std::nullopt;
  }
  return opcode;
}

} // namespace

bool x11_raw_key_events_available() {
  return raw_events_opcode(x11_key_display()).has_value();
}

std::unique_ptr<X11RawKeyMonitor> X11RawKeyMonitor::start(platform::KeyReportCallback callback) {
  Display* display = x11_key_display();
  const auto opcode = raw_events_opcode(display);
  if (!opcode) {
    return nullptr;
  }
  // One bit per event type, all cleared by the braces, so only the two set below are selected.
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
  XISetMask(bits.data(), XI_RawKeyPress);
  XISetMask(bits.data(), XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
  if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success) {
    return nullptr;
  }
  XFlush(display);
  std::unique_ptr<X11RawKeyMonitor> monitor(new X11RawKeyMonitor(std::move(callback), *opcode));
  monitor->notifier_ =
      std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
  // The raw pointer is sound because the monitor owns the notifier, and the connection ends with
  // it.
  QObject::connect(monitor->notifier_.get(), &QSocketNotifier::activated,
                   [raw = monitor.get()] { raw->read_pending_events(); });
  // The notifier wakes on socket data only. Events that arrived along with an earlier reply
  // already sit in Xlib's queue and would otherwise wait for the next key.
  monitor->read_pending_events();
  return monitor;
}

X11RawKeyMonitor::X11RawKeyMonitor(platform::KeyReportCallback callback, int opcode)
    : callback_(std::move(callback)), opcode_(opcode) {}

// Defined here because the header only declares QSocketNotifier, and unique_ptr needs the full
// type to delete it.
X11RawKeyMonitor::~X11RawKeyMonitor() = default;

void X11RawKeyMonitor::read_pending_events() {
  Display* display = x11_key_display();
  // XPending reads what the socket holds; events Xlib already queued are drained here too.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    // XGetEventData comes last, so a `continue` here never leaves event data to free.
    if (cookie->type != GenericEvent || cookie->extension != opcode_ ||
        XGetEventData(display, cookie) == 0) {
      continue;
    }
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      // Group 0, level 0 is the key's unshifted symbol in the first layout, so a held Shift
      // doesn't change the classification.
      const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(raw->detail), 0, 0);
      const auto report =
          tracker_.report(platform::classify_keysym(static_cast<std::uint32_t>(keysym)),
                          cookie->evtype == XI_RawKeyPress, (raw->flags & XIKeyRepeat) != 0);
      XFreeEventData(display, cookie);
      if (report) {
        callback_(report->kind, report->side, report->flag);
      }
      continue;
    }
    XFreeEventData(display, cookie);
  }
}

} // namespace zorlan::shell
