#pragma once

// What every command that changes the replica reads before it takes the lock: the time stamp
// of its records and where the state file lives.

#include "core/result.h"
#include "reminders/reminder_routines.h"

#include <filesystem>
#include <string>

namespace zorlan::app {
class App;
}

namespace zorlan::reminders {

struct PreparedChange {
  Instant now;
  std::string stamp; // `now` in RFC 3339
  std::filesystem::path path;
};

core::Result<PreparedChange> prepare_change(app::App& app);

} // namespace zorlan::reminders
