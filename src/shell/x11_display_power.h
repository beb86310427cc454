#pragma once

// Whether the X server's displays are asleep, asked and watched.
//
// "Asleep" here means the server shows nothing: its screen saver is active. That covers both a
// blanked screen and a powered-down one, since the server forces its saver on whenever DPMS
// leaves the On level and takes it off when DPMS comes back. A blanked but lit display counts
// as asleep too: the pet cannot be seen, and if the asleep state and the awake check disagreed,
// the wake failsafe would find the display "awake" during every long blank. The DPMS level is
// still asked beside the saver, for servers that power down without forcing it.

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace zorlan::shell {

// False while the displays are asleep (the screen saver active, or DPMS below On); true when the
// server has neither extension. None when the display is not an X11 one. From any thread: it
// uses a connection of its own.
std::optional<bool> x11_displays_awake();

// Reports each change between asleep and awake once, from the screen saver extension's notify
// events. The server announces every change itself, so nothing is polled.
class X11DisplaySleepWatch {
public:
  using Changed = std::function<void(bool asleep)>;

  explicit X11DisplaySleepWatch(Changed changed);
  ~X11DisplaySleepWatch();
  X11DisplaySleepWatch(const X11DisplaySleepWatch&) = delete;
  X11DisplaySleepWatch& operator=(const X11DisplaySleepWatch&) = delete;

  // On the GUI thread, which then reads the events, on a connection of its own to the display
  // Qt shows its windows on. Without an X11 display or the screen saver extension it reports
  // nothing.
  void start();

private:
  void read_events();

  Changed changed_;
  // An Xlib Display; its type stays out of this header because of Xlib's macros.
  void* display_ = nullptr;
  int event_base_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool asleep_ = false;
};

} // namespace zorlan::shell
