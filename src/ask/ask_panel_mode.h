#pragma once

// The Ask window's two modes, "bar" (a compact composer) and "panel" (a conversation), kept in
// the setting askConversationPresent so that the next presentation opens at the right size.

#include "ask/ask_context.h"
#include "ask/ask_geometry.h"
#include "core/result.h"

#include <string_view>

namespace zorlan::ask {

inline constexpr const char* kSentMessageCallerRefusal =
    "Only the Ask window reports sent messages";
inline constexpr const char* kConversationCallerRefusal =
    "Only the Ask window reports its conversation cache";
inline constexpr const char* kExpandStatePoisoned = "Ask expand state poisoned";

// From the settings; "bar" when they cannot be read.
AskPanelMode ask_panel_mode(app::AppState& state);
// The size a fresh presentation opens at, in points; the panel's default when the settings
// cannot be read.
platform::LogicalSize ask_opening_logical_size(app::AppState& state);

// The first sent message: switches to "panel" (written without a settings broadcast), sets the
// panel's minimum size and grows a visible window in place up and to the left (an expanded
// window's saved frame instead). Window failures after the write are logged; a failed write
// answers its text and changes nothing.
core::Result<AskPanelMode> mark_ask_message_sent(const AskContext& ask, std::string_view caller);

// Stores the mode the conversation cache implies; no write when it is already stored. The
// window is not touched: the next presentation sizes it.
core::Result<AskPanelMode> set_ask_conversation_present(const AskContext& ask,
                                                        std::string_view caller, bool present);

} // namespace zorlan::ask
