#pragma once

// The Ask close handshake: whoever wants the panel gone asks its page, which finishes its work
// and answers with the presentation id; only the current id closes the panel. Closing remembers
// the panel's size, carries the pet to where the panel was moved, hides the panel and
// withdraws its overlay so that the pet shows again.

#include "ask/ask_context.h"
#include "core/result.h"

#include <cstdint>
#include <string_view>

namespace zorlan::app {
class App;
}

namespace zorlan::ask {

struct AskWindowState;

inline constexpr const char* kCloseRequestedEvent = "ask://close-requested";
inline constexpr const char* kRequestCloseCallerRefusal = "Ask close can only be requested by Main";
inline constexpr const char* kCompleteCloseCallerRefusal =
    "Ask close is unavailable to this window";

// Before any presentation, nothing. Otherwise sends "ask://close-requested" with the current
// presentation id to the Ask window; fails with the emit's error.
core::Status request_ask_window_close(app::App& app, AskWindowState& ask);

// Whether the panel was visible and its page was asked.
core::Result<bool> request_ask_close(const AskContext& ask, std::string_view caller);

// Whether the panel was closed: false for an id other than the current one (0 included).
// The settings it writes (the remembered size, the pet's place) go to the blocking pool, in
// that order; failures there are logged and never stop the close.
core::Result<bool> complete_ask_close(const AskContext& ask, std::string_view caller,
                                      std::uint64_t presentation_id);

} // namespace zorlan::ask
