#pragma once

// Presenting the Ask panel: beside the pet (its bottom-right corner on the stage's, pulled into
// the work area) at the size the panel mode needs, or centred when the pet is not ready. Each
// fresh presentation takes a new id, which the Ask page quotes back to close the panel.

#include "ask/ask_context.h"
#include "ask/ask_window_state.h"
#include "core/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorlan::platform {
class WindowSystem;
}

namespace zorlan::ask {

inline constexpr const char* kPresentedEvent = "ask://presented";
inline constexpr const char* kComposerFocusRequestedEvent = "ask://composer-focus-requested";
inline constexpr const char* kTutorialOwnsDesktop = "Assistant Tutorial owns the desktop";
inline constexpr const char* kPresentCallerRefusal = "Ask can only be presented by the main window";
inline constexpr const char* kAskUnavailable = "Ask is unavailable";
inline constexpr const char* kAskWindowNotFound = "Ask window not found";
inline constexpr const char* kPetWindowNotFound = "pet window not found";
inline constexpr const char* kPanelModeCallerRefusal =
    "Ask panel mode is unavailable to this window";
inline constexpr const char* kPresentationIdCallerRefusal =
    "Ask presentation is unavailable to this window";
inline constexpr const char* kVisibilityCallerRefusal = "Ask visibility can only be read by Main";

// {"presentationId":id,"version":1}
std::string presented_payload(std::uint64_t id);

// Answers the presentation id: a new one for a hidden panel, the current one (with only a
// focus request to the page) for a visible one.
core::Result<std::uint64_t> present_ask_window(const AskContext& ask, std::string_view caller);

// Shows the panel, raises it and gives it the keyboard.
core::Status show_and_focus_ask_window(platform::WindowSystem& windows);

// Places and sizes the panel beside the pet; answers where it was anchored.
core::Result<AskPetAnchor> position_ask_window(const AskContext& ask);

// Sizes the panel to its opening size and centres it in the work area of the screen the
// window `on` is on, else of the primary screen.
core::Status centre_ask_window(const AskContext& ask, std::string_view on);

core::Result<std::string> get_ask_panel_mode(const AskContext& ask, std::string_view caller);
core::Result<std::uint64_t> get_ask_window_presentation_id(const AskContext& ask,
                                                           std::string_view caller);
// False when the window does not exist or cannot be asked.
core::Result<bool> is_ask_window_visible(const AskContext& ask, std::string_view caller);

} // namespace zorlan::ask
