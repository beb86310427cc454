#include "app/app.h"

#include "app/app_state.h"
#include "core/log.h"

namespace zorlan::app {

App::App(AppServices services) : services_(std::move(services)) {}
App::~App() = default;

void App::manage(std::unique_ptr<AppState> state) {
  if (!state_) {
    state_ = std::move(state);
  }
}

AppState& App::state() const {
  if (!state_) {
    core::fatal("state not managed for field `AppState`");
  }
  return *state_;
}

} // namespace zorlan::app
