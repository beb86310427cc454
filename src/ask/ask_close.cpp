#include "ask/ask_close.h"

#include "app/app.h"
#include "ask/ask_window.h"
#include "ask/ask_window_state.h"

#include <fmt/format.h>

namespace zorlan::ask {

core::Status request_ask_window_close(app::App& app, AskWindowState& ask) {
  const std::uint64_t id = ask.presentation_id.load();
  if (id == 0) {
    return {};
  }
  return app.events().emit_to(kAskWindowLabel, kCloseRequestedEvent,
                              fmt::format(R"({{"presentationId":{},"version":1}})", id));
}

} // namespace zorlan::ask
