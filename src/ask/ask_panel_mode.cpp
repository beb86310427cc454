#include "ask/ask_panel_mode.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "ask/ask_window.h"
#include "ask/ask_window_state.h"
#include "core/log.h"

namespace zorlan::ask {
namespace {

// Written through the settings change sequence (writer, then settings; validated; stored only
// once the file is written) but without a broadcast: no page needs to hear of the mode.
core::Status store_conversation_present(const app::App& app, app::AppState& state, bool present) {
  return app::store_settings_change(app, state, [present](app::Settings& settings) {
    settings.ask_conversation_present = present;
    return core::Status{};
  });
}

// Grows the visible panel, or the frame an expanded one will come back to. Only the expansion
// lock is taken, never while a window call runs.
core::Status grow_visible_panel(platform::WindowSystem& windows, AskWindowState& ask) {
  auto visible = windows.is_visible(kAskWindowLabel);
  if (!visible) {
    return core::err(visible.error());
  }
  if (!*visible) {
    return {};
  }
  auto factor = windows.scale_factor(kAskWindowLabel);
  if (!factor) {
    return core::err(factor.error());
  }
  const platform::PhysicalSize target = panel_target_size(*factor);
  auto monitor = windows.current_monitor(kAskWindowLabel);
  if (!monitor) {
    return core::err(monitor.error());
  }
  std::optional<platform::PhysicalRect> area;
  if (*monitor) {
    area = (*monitor)->work_area;
  }
  {
    auto saved = ask.expand_restore.lock();
    if (!saved) {
      return core::err(kExpandStatePoisoned);
    }
    if (**saved) {
      AskExpandRestore& frame = ***saved;
      if (frame.size.width < target.width || frame.size.height < target.height) {
        const PhysicalFrame grown =
            apply_ask_panel_mode_in_place({frame.position, frame.size}, target, area);
        frame = {grown.position, grown.size};
      }
      return {};
    }
  }
  auto position = windows.outer_position(kAskWindowLabel);
  if (!position) {
    return core::err(position.error());
  }
  auto size = windows.outer_size(kAskWindowLabel);
  if (!size) {
    return core::err(size.error());
  }
  if (size->width >= target.width && size->height >= target.height) {
    return {};
  }
  const PhysicalFrame grown = apply_ask_panel_mode_in_place({*position, *size}, target, area);
  if (auto resized = windows.set_physical_size(kAskWindowLabel, grown.size); !resized) {
    return resized;
  }
  return windows.set_physical_position(kAskWindowLabel, grown.position);
}

} // namespace

AskPanelMode ask_panel_mode(app::AppState& state) {
  auto settings = state.settings.lock();
  if (!settings) {
    return AskPanelMode::bar;
  }
  return (*settings)->ask_conversation_present ? AskPanelMode::panel : AskPanelMode::bar;
}

platform::LogicalSize ask_opening_logical_size(app::AppState& state) {
  const AskPanelMode mode = ask_panel_mode(state);
  if (mode == AskPanelMode::bar) {
    return opening_logical_size(mode, std::nullopt);
  }
  auto settings = state.settings.lock();
  if (!settings) {
    return kPanelDefaultSize;
  }
  return opening_logical_size(mode, (*settings)->ask_panel_size);
}

core::Result<AskPanelMode> mark_ask_message_sent(const AskContext& ask, std::string_view caller) {
  if (caller != kAskWindowLabel) {
    return core::err(kSentMessageCallerRefusal);
  }
  if (ask_panel_mode(ask.state) == AskPanelMode::panel) {
    return AskPanelMode::panel;
  }
  if (auto stored = store_conversation_present(ask.app, ask.state, true); !stored) {
    return core::err(stored.error());
  }
  platform::WindowSystem& windows = ask.app.window_system();
  // The panel grows before its new minimum is set: the desktop enforces a minimum at once by
  // growing the window downwards, and a window manager then pushes it back onto the screen, so
  // the bottom-right corner would no longer be where the user left it.
  if (auto grown = grow_visible_panel(windows, ask.ask); !grown) {
    core::log_error("ask-window", "failed to apply Panel mode after first send", grown.error());
  }
  (void)windows.set_min_size(kAskWindowLabel, minimum_logical_size(AskPanelMode::panel));
  return AskPanelMode::panel;
}

core::Result<AskPanelMode> set_ask_conversation_present(const AskContext& ask,
                                                        std::string_view caller, bool present) {
  if (caller != kAskWindowLabel) {
    return core::err(kConversationCallerRefusal);
  }
  auto settings = app::current_settings(ask.state);
  if (!settings) {
    return core::err(settings.error());
  }
  if (settings->ask_conversation_present == present) {
    return present ? AskPanelMode::panel : AskPanelMode::bar;
  }
  if (auto stored = store_conversation_present(ask.app, ask.state, present); !stored) {
    return core::err(stored.error());
  }
  return ask_panel_mode(ask.state);
}

} // namespace zorlan::ask
