#pragma once

// The one order in which the window code holds several AppState locks at once:
//   state_writer (the settings writer lock), pet_window_operation, display_recovery, settings.
// Every multi-lock step here goes through StateLocks, so no path can take them in another
// order. None of them is ever held across a window call: the main thread may need them.

#include "app/app_state.h"
#include "core/result.h"

#include <optional>

namespace zorlan::windows {

class StateLocks {
public:
  enum Lock : unsigned {
    kWriter = 1U << 0U,
    kOperation = 1U << 1U,
    kRecovery = 1U << 2U,
    kSettings = 1U << 3U,
  };

  // Takes the named locks in the order above; a poisoned one fails with the poisoned-lock text
  // and releases those already taken.
  static core::Result<StateLocks> take(app::AppState& state, unsigned locks);

  // Only for locks that were taken.
  app::PetWindowOperationState& operation() { return **operation_; }
  app::WindowDisplayRecoveryState& recovery() { return **recovery_; }
  app::Settings& settings() { return **settings_; }

  // Lets the recovery-state lock go early, keeping the others.
  void release_recovery() { recovery_.reset(); }

private:
  StateLocks() = default;

  // Declared in lock order, so they are released in reverse.
  std::optional<core::Guarded<core::NoData>::Guard> writer_;
  std::optional<core::Guarded<app::PetWindowOperationState>::Guard> operation_;
  std::optional<core::Guarded<app::WindowDisplayRecoveryState>::Guard> recovery_;
  std::optional<core::Guarded<app::Settings>::Guard> settings_;
};

} // namespace zorlan::windows
