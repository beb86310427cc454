/*
 * Builds the Ask window through a builder passed in, turns it into the panel, and handles its
 * events for the rest of its life. Creation must come before the event setup, which answers null
 * when there is no window. The handler object owns the listener's registration, so events are
 * handled just as long as that object is kept.
 */
#include "ask/ask_window.h"

#include "app/app.h"
#include "app/locale_config.h"
#include "ask/ask_close.h"
#include "core/log.h"

#include <type_traits>
#include <variant>

namespace zorlan::ask {

// Only the title depends on the settings; the rest of the description is the defaults of the
// struct.
AskWindowSpec ask_window_spec(app::AppState& state) {
  AskWindowSpec spec;
  spec.title = std::string(
      app::locale_config::window_title(app::locale_config::native_locale(state), kAskWindowLabel));
  return spec;
}

core::Status create_ask_window(app::App& app, app::AppState& state, const AskWindowBuilder& build) {
  const AskWindowSpec spec = ask_window_spec(state);
  if (auto built = build(spec); !built) {
    return built;
  }
  platform::WindowSystem& windows = app.window_system();
  // A builder that succeeds does not prove that a window with this label exists, and the calls
  // below address it by label.
  if (!windows.has_window(kAskWindowLabel)) {
    return core::err(kAskPanelNotFound);
  }
  auto prevents = windows.can_prevent_activation(kAskWindowLabel);
  if (!prevents) {
    return core::err(prevents.error());
  }
  if (!*prevents) {
    return core::err(kActivationUnavailable);
  }
  // Hints to the window manager: without one (or without X11) the window still works, only
  // stacked and placed as the desktop likes.
  (void)windows.set_visible_on_all_workspaces(kAskWindowLabel, spec.visible_on_all_workspaces);
  (void)windows.set_window_level(kAskWindowLabel, platform::WindowLevel::on_top);
  return windows.set_background_color(kAskWindowLabel, spec.background);
}

// The listener captures app and ask by reference, so both must outlive this object. windows_ is
// declared before listener_ and therefore initialised first, which the listen call relies on.
AskWindowEvents::AskWindowEvents(app::App& app, AskWindowState& ask)
    : windows_(app.window_system()),
      listener_(windows_.listen([&app, &ask](const platform::WindowEvent& event) {
        if (event.label != kAskWindowLabel) {
          return;
        }
        if (std::holds_alternative<platform::WindowCloseRequested>(event.what)) {
          if (auto requested = request_ask_window_close(app, ask); !requested) {
            core::log_error("ask-window", "failed to request close", requested.error());
          }
        } else if (std::holds_alternative<platform::WindowPageLoadStarted>(event.what) ||
                   std::holds_alternative<platform::WindowRendererEnded>(event.what)) {
          // Before the new page can subscribe: main frees the old page's streams first.
          if (auto sent = app.events().emit_to("main", kAskPageGoneEvent, "null"); !sent) {
            core::log_error("ask-window", "failed to report the page gone", sent.error());
          }
        }
      })) {}

AskWindowEvents::~AskWindowEvents() {
  // Ends the callbacks before the references they captured can go stale.
  windows_.unlisten(listener_);
}

std::unique_ptr<AskWindowEvents> setup_ask_window(app::App& app, AskWindowState& ask) {
  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kAskWindowLabel)) {
    return nullptr;
  }
  // The handler listens before closes are refused, so no refused request goes unheard. If the
  // refusal cannot be set, the handler is still returned and keeps reporting.
  auto handler = std::make_unique<AskWindowEvents>(app, ask);
  if (auto refused = windows.set_close_refused(kAskWindowLabel, true); !refused) {
    core::log_error("ask-window", "failed to keep the window open on close requests",
                    refused.error());
  }
  return handler;
}

} // namespace zorlan::ask
