/*
 * Picks the executor for each kind of work and holds the one registered state. Waits and transfers
 * fall back to the blocking pool, which itself falls back to running in place; heavy work falls
 * back to a pool owned here.
 */
#include "app/app.h"

#include "app/app_state.h"
#include "core/executor.h"
#include "core/log.h"
#include "core/state_file_writer.h"

namespace zorlan::app {

namespace {
// Keying runs that may overlap; more would only compete for the same cores.
constexpr std::size_t kKeyingThreads = 2;
} // namespace

// blocking_pool() reads services_, so the header must keep services_ declared ahead of
// state_files_.
App::App(AppServices services)
    : services_(std::move(services)),
      state_files_(std::make_unique<core::StateFiles>(blocking_pool())) {
  if (services_.heavy == nullptr) {
    own_heavy_ = std::make_unique<core::ThreadPool>(kKeyingThreads, "keying");
  }
}

// Defined here because the header only forward-declares types that its unique_ptr members delete.
App::~App() = default;

void App::manage(std::unique_ptr<AppState> state) {
  if (!state_) {
    state_ = std::move(state);
  }
}

core::Executor& App::blocking_pool() const {
  static core::InlineExecutor in_place;
  return services_.blocking != nullptr ? *services_.blocking : in_place;
}

core::Executor& App::wait_lane() const {
  return services_.waits != nullptr ? *services_.waits : blocking_pool();
}

core::Executor& App::transfer_lane() const {
  return services_.transfer != nullptr ? *services_.transfer : blocking_pool();
}

core::Executor& App::heavy_lane() const {
  // The constructor fills own_heavy_ exactly when services_.heavy is null, so one of the two
  // exists.
  return services_.heavy != nullptr ? *services_.heavy : *own_heavy_;
}

core::Status App::flush_state_files() const {
  return state_files_->flush_all();
}

AppState& App::state() const {
  if (!state_) {
    core::fatal("state not managed for field `AppState`");
  }
  return *state_;
}

} // namespace zorlan::app
