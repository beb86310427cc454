#pragma once

// What a tutorial run needs of the reminders; the shell binds it to the reminder store.

#include "core/result.h"

#include <string_view>

namespace zorlan::skills::assistant_tutorial {

class ReminderHooks {
public:
  virtual ~ReminderHooks() = default;
  // At a run's end: clears the reminder tutorial state and the remembered run id that name
  // this run, cancelling the state's pending timer. Skipped on a poisoned reminders lock.
  virtual void release_tutorial_run(std::string_view run_id) = 0;
  // Hands the delivery window's refresh to the main thread.
  virtual void refresh_delivery_window() = 0;
  // Emits "reminder://timing-changed" with the current timing state.
  virtual void emit_timing_state() = 0;
  // Schedules the practice reminder of the run's reminder tutorial (owned by the run).
  virtual core::Status schedule_tutorial(std::string_view run_id) = 0;
  // Whether the run can show its practice reminder: the reminders work for the run's account
  // and no other reminder tutorial is under way. Without it the guide leads to the end.
  virtual bool practice_available(std::string_view account_id, std::string_view run_id) = 0;
};

} // namespace zorlan::skills::assistant_tutorial
