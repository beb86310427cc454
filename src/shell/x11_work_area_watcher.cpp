#include "shell/x11_work_area_watcher.h"

#include "core/log.h"
#include "shell/x11_connection.h"
#include "shell/x11_work_area_reader.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
// Xlib's macros would rename our own types.
#undef Status
#undef Bool

namespace zorlan::shell {
namespace {

constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE |
                                      XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
constexpr std::uint32_t kStrutWindowEvents =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
// Rounds of reading in one drain before the rest waits for the next turn of the event loop, so
// that a desktop changing without pause cannot hold the GUI thread.
constexpr int kMaxRounds = 4;

void select_events(xcb_connection_t* connection, std::uint32_t window, std::uint32_t events) {
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
}

} // namespace

struct X11WorkAreaWatcher::State {
  xcb_connection_t* connection = nullptr;
  std::uint32_t root = 0;
  X11WorkAreaAtoms atoms;
  std::uint32_t monitor_areas_atom = 0;
  platform::X11WorkAreaHints hints;
  // Sorted.
  std::vector<std::uint32_t> strut_windows;
  // Windows mapped on the root since the last look, which may be panels.
  std::vector<std::uint32_t> mapped;
  bool dirty = false;
  bool drain_queued = false;
  bool notify_queued = false;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;

  ~State() {
    if (connection != nullptr) {
      xcb_disconnect(connection);
    }
  }

  bool is_strut_window(std::uint32_t window) const {
    return std::binary_search(strut_windows.begin(), strut_windows.end(), window);
  }

  bool is_root_hint(std::uint32_t atom) const {
    return atom == atoms.client_list || atom == atoms.current_desktop ||
           atom == atoms.desktop_work_area || atom == atoms.supported || atom == monitor_areas_atom;
  }

  bool is_strut_hint(std::uint32_t atom) const {
    return atom == atoms.strut || atom == atoms.strut_partial || atom == atoms.window_type;
  }

  void handle(const xcb_generic_event_t& event) {
    switch (event.response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
      const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (property.window == root
              ? is_root_hint(property.atom)
              : is_strut_window(property.window) && is_strut_hint(property.atom)) {
        dirty = true;
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (configure.window == root &&
          (configure.width != hints.root.width || configure.height != hints.root.height)) {
        dirty = true;
      }
      break;
    }
    case XCB_MAP_NOTIFY: {
      const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
      if (is_strut_window(map.window)) {
        dirty = true;
      } else if (map.event == root) {
        mapped.push_back(map.window);
      }
      break;
    }
    case XCB_UNMAP_NOTIFY:
      dirty =
          dirty || is_strut_window(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
      break;
    case XCB_DESTROY_NOTIFY:
      dirty = dirty ||
              is_strut_window(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
      break;
    default:
      // Errors of requests about windows that went meanwhile, and the rest of the root's
      // traffic.
      break;
    }
  }
};

X11WorkAreaWatcher* X11WorkAreaWatcher::instance() {
  static QPointer<X11WorkAreaWatcher> watcher;
  static bool tried = false;
  if (tried) {
    return watcher.data();
  }
  tried = true;
  // The display and screen Qt opened, which a -display argument may have chosen.
  Display* display = x11_qt_display();
  if (display == nullptr) {
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->connection = xcb_connect(XDisplayString(display), nullptr);
  if (xcb_connection_has_error(state->connection) != 0) {
    core::log_line("window-recovery",
                   "cannot reach the X display: panels are not kept out of the work areas");
    return nullptr;
  }
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(state->connection));
  for (int screen = XDefaultScreen(display); screen > 0 && roots.rem > 0; --screen) {
    xcb_screen_next(&roots);
  }
  if (roots.rem == 0) {
    return nullptr;
  }
  state->root = roots.data->root;
  watcher = new X11WorkAreaWatcher(std::move(state));
  return watcher.data();
}

X11WorkAreaWatcher::X11WorkAreaWatcher(std::unique_ptr<State> state)
    : QObject(qApp), state_(std::move(state)) {
  xcb_connection_t* connection = state_->connection;
  // Events first, then the reading: a change in between is then seen twice, never missed.
  select_events(connection, state_->root, kRootEvents);
  state_->atoms = intern_work_area_atoms(connection);
  refresh();
  auto* notifier =
      new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
    drain();
    if (xcb_connection_has_error(state_->connection) != 0) {
      // The server went away; Qt's own connection ends the application.
      notifier->setEnabled(false);
    }
  });
  // Events read while waiting for the first replies sit in the connection's queue.
  QTimer::singleShot(0, this, [this] { drain(); });
}

X11WorkAreaWatcher::~X11WorkAreaWatcher() = default;

const platform::X11WorkAreaHints& X11WorkAreaWatcher::hints() {
  drain();
  return state_->hints;
}

void X11WorkAreaWatcher::subscribe(QObject& receiver, std::function<void()> changed) {
  state_->listeners.emplace_back(&receiver, std::move(changed));
}

void X11WorkAreaWatcher::drain() {
  State& state = *state_;
  if (xcb_connection_has_error(state.connection) != 0) {
    return;
  }
  bool changed = false;
  for (int round = 0; round < kMaxRounds; ++round) {
    // Queued events first, then whatever the socket holds.
    while (xcb_generic_event_t* event = xcb_poll_for_event(state.connection)) {
      state.handle(*event);
      std::free(event);
    }
    if (!state.mapped.empty()) {
      state.dirty = any_strut_window(state.connection, state.mapped, state.atoms) || state.dirty;
      state.mapped.clear();
    }
    if (!state.dirty) {
      break;
    }
    state.dirty = false;
    changed = refresh() || changed;
  }
  if ((state.dirty || !state.mapped.empty()) && !state.drain_queued) {
    state.drain_queued = true;
    QTimer::singleShot(0, this, [this] {
      state_->drain_queued = false;
      drain();
    });
  }
  if (changed) {
    notify();
  }
}

bool X11WorkAreaWatcher::refresh() {
  State& state = *state_;
  X11WorkAreaReading reading = read_x11_work_areas(state.connection, state.root, state.atoms);
  bool newly_watched = false;
  for (const std::uint32_t window : reading.strut_windows) {
    if (!state.is_strut_window(window)) {
      select_events(state.connection, window, kStrutWindowEvents);
      newly_watched = true;
    }
  }
  for (const std::uint32_t window : state.strut_windows) {
    if (!std::binary_search(reading.strut_windows.begin(), reading.strut_windows.end(), window)) {
      select_events(state.connection, window, 0);
    }
  }
  xcb_flush(state.connection);
  // A window's strut may have changed between reading it and watching it: read once more.
  state.dirty = state.dirty || newly_watched;
  state.strut_windows = std::move(reading.strut_windows);
  state.monitor_areas_atom = reading.monitor_areas_atom;
  const bool changed = reading.hints != state.hints;
  state.hints = std::move(reading.hints);
  return changed;
}

void X11WorkAreaWatcher::notify() {
  if (state_->notify_queued) {
    return;
  }
  state_->notify_queued = true;
  // From the event loop: the hints may have been asked for from inside a window call.
  QTimer::singleShot(0, this, [this] {
    state_->notify_queued = false;
    auto& listeners = state_->listeners;
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [](const auto& listener) { return listener.first.isNull(); }),
                    listeners.end());
    // A listener may subscribe another while it is called.
    const auto called = listeners;
    for (const auto& [receiver, changed] : called) {
      if (!receiver.isNull()) {
        changed();
      }
    }
  });
}

} // namespace zorlan::shell
