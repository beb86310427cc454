#pragma once

// The Ask window: made hidden at start-up as a panel beside the pet that takes the keyboard
// without activating the application's other windows, and never closed during a run (a close
// request becomes the close handshake).

#include "core/result.h"
#include "platform/geometry.h"
#include "platform/window_system.h"

#include <functional>
#include <memory>
#include <string>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::ask {

struct AskWindowState;

inline constexpr const char* kAskWindowLabel = "ask";
inline constexpr const char* kAskPanelNotFound = "Ask panel not found";
inline constexpr const char* kActivationUnavailable =
    "Ask panel activation synchronization is unavailable";

// How the window is built. Sizes are logical.
struct AskWindowSpec {
  std::string label = kAskWindowLabel;
  std::string page_query = "ask"; // index.html?ask
  std::string title;
  platform::LogicalSize inner_size{440, 699};
  platform::LogicalSize minimum_inner_size{390, 233};
  bool decorations = false;
  bool always_on_top = true;
  bool focused_when_created = false; // neither the window nor its page
  bool focusable = true;
  bool visible_on_all_workspaces = true;
  bool shadow = false;
  bool resizable = true;
  bool visible_when_created = false;
  bool transparent = true; // the window and its page
  platform::Color background{0, 0, 0, 0};
};

// How the window is built, titled in the native locale of the current settings.
AskWindowSpec ask_window_spec(app::AppState& state);

// Builds the window so described, hidden: the shell's window factory.
using AskWindowBuilder = std::function<core::Status(const AskWindowSpec&)>;

// Builds the window and makes it the Ask panel. Fails with the builder's error, "Ask panel not
// found" when no window came of it, the activation text when the desktop cannot keep the panel
// from activating our other windows, or the background's error. The window stays hidden.
//
// The panel's other settings on the original desktop (its class, style and collection masks,
// the forwarded mouse-moved events) have no X11 counterpart: the window manager keeps the
// window on every workspace and above the others through the hints set here, and the page's
// view hears the pointer's hover events itself.
core::Status create_ask_window(app::App& app, app::AppState& state, const AskWindowBuilder& build);

// Sent to the main window, without payload, when the Ask window's page goes (it loads again, or
// its renderer ended): the turn streams the main window relays for it have no reader any more.
inline constexpr const char* kAskPageGoneEvent = "assistant-stream://ask-page-gone";

// The Ask window's event handler while it lives: every close request becomes the close
// handshake, and the main window hears when the page goes.
class AskWindowEvents {
public:
  AskWindowEvents(app::App& app, AskWindowState& ask);
  ~AskWindowEvents();
  AskWindowEvents(const AskWindowEvents&) = delete;
  AskWindowEvents& operator=(const AskWindowEvents&) = delete;

private:
  platform::WindowSystem& windows_;
  platform::WindowEventListenerId listener_;
};

// Refuses the window's close requests and hands them to the close handshake (a failed request
// is logged and the window stays open), and tells the main window when the page goes. None
// when the window does not exist.
std::unique_ptr<AskWindowEvents> setup_ask_window(app::App& app, AskWindowState& ask);

} // namespace zorlan::ask
