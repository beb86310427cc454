#pragma once

// What every reminder change sets off once the runtime's lock is released, in this order: the
// delivery window shows what is due, the pages hear the timing changed, the due-time timer is
// armed again. Each takes the lock again on its own.

namespace zorlan::reminders {

class ReminderFollowUps {
public:
  virtual ~ReminderFollowUps() = default;
  virtual void refresh_delivery_window() = 0;
  virtual void emit_timing_state() = 0;
  virtual void reschedule_after() = 0;
};

// Until delivery and timing exist, a change sets nothing off.
class NoReminderFollowUps final : public ReminderFollowUps {
public:
  void refresh_delivery_window() override {}
  void emit_timing_state() override {}
  void reschedule_after() override {}
};

} // namespace zorlan::reminders
