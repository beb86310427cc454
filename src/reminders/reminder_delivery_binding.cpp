/*
 * Ties the delivery, pet and tutorial command names to handlers that unpack a call's arguments,
 * run the matching command function and turn its result into a resolve or reject reply. The
 * handlers hold no state of their own: they capture references to the services and take the app
 * and its state from the call. Window steps are handed to the command functions as callbacks that
 * go through on_main_thread, so the command decides when, and whether, a window is touched. The
 * lane beside each handler is part of its contract, since some of them wait for the main thread.
 */
#include "reminders/reminder_delivery_binding.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/dispatcher.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/main_thread.h"
#include "reminders/reminder_delivery_commands.h"
#include "reminders/reminder_json_read.h"
#include "reminders/reminder_presentation_commands.h"
#include "reminders/reminder_tutorial.h"
#include "reminders/reminder_window_steps.h"
#include "windows/main_window_presentation.h"
#include "windows/pet_visibility.h"

#include <any>
#include <utility>

namespace zorlan::reminders {
namespace {

using app::commands::Call;
using app::commands::Lane;
using app::commands::Reply;

// The command functions hand back finished JSON, so a success goes out as it stands.
Reply answer(const core::Result<std::string>& result) {
  return result ? app::commands::resolve(*result) : app::commands::reject(result.error());
}
// For commands that have nothing to tell beyond success: the page gets null or the error.
Reply answer_null(const core::Status& status) {
  return status ? app::commands::resolve_null() : app::commands::reject(status.error());
}

// Turns bare text into a JSON string with quotes and escapes, so ab"c becomes "ab\"c".
std::string json_text(std::string_view text) {
  std::string out;
  core::json::Writer(out, core::json::Style::Compact).string(text);
  return out;
}

// Window work waits for the main thread with no lock held.
core::Status on_main_thread(app::App& app, std::function<core::Status()> work) {
  // Hands back the Status of the work itself, so the calling handler waits here until the main
  // thread has run it. A caller that still held the reminders' lock could block a main-thread
  // refresh that wants the same lock.
  return app.window_system().main_thread().call(std::move(work));
}

} // namespace

core::Status bind_reminder_delivery_commands(app::commands::Dispatcher& dispatcher,
                                             DeliveryCommandServices services) {
  // Reads a JSON list of operations. The commit handler below asks for its argument 2 as a
  // std::vector<ReminderOperation>, so a change of the element type has to be made in both places.
  dispatcher.add_record_reader("ReminderOperationList", [](const core::json::Value& v) {
    return std::any(core::json::read_list<ReminderOperation>(v, read_operation));
  });
  // ReminderServices holds only references, so the handlers capture it by value and their copies
  // still reach the same services. Capturing the parameter by reference would dangle once this
  // function has returned.
  const ReminderServices rs = services.reminders;
  const DeliveryServices ds{services.pet_hooks, rs.tutorial, rs.follow_ups};
  // Local references, so that a handler capturing them by reference refers to the hook objects
  // themselves and not to the parameter, which is gone by the time a command runs.
  auto& main_hooks = services.main_hooks;
  auto& pet_hooks = services.pet_hooks;

  const std::pair<const char*, std::pair<app::commands::Handler, Lane>> handlers[] = {
      {"get_reminder_timing_state",
       {[](Call& call) {
          return answer(get_reminder_timing_state(call.app(), call.app().state()));
        },
        Lane::runtime}},
      // Synchronous, on the main thread: a refresh asked for there runs before the answer.
      {"get_reminder_delivery_presentation",
       {[rs](Call& call) {
          return answer(
              get_reminder_delivery_presentation(call.app(), call.app().state(), rs.tutorial));
        },
        Lane::runtime}},
      {"refresh_reminder_delivery_presentation",
       {[rs](Call& call) {
          return answer(refresh_reminder_delivery_presentation(call.app(), call.app().state(), rs));
        },
        Lane::runtime}},
      {"commit_reminder_delivery_action",
       {[rs](Call& call) {
          // The numbers are argument positions: account id 0, epoch 1, operations 2, the flag that
          // defers the window refresh 3. Moving an argument means moving its number as well.
          return answer(commit_reminder_delivery_action(
              call.app(), call.app().state(), rs, call.text(0), call.unsigned_integer(1),
              call.record<std::vector<ReminderOperation>>(2), call.boolean(3)));
        },
        Lane::blocking}},
      {"open_reminder_entry",
       {[&main_hooks](Call& call) {
          app::App& app = call.app();
          // Showing the window is passed in as a callback because open_reminder_entry first looks
          // for a tutorial under the lock and needs the main window only when there is none.
          return answer(open_reminder_entry(app, app.state(), [&] {
            return on_main_thread(
                app, [&] { return windows::present_main_window(app, app.state(), main_hooks); });
          }));
        },
        Lane::runtime}},
      {"set_reminder_daily_pet",
       {[ds](Call& call) {
          return answer_null(
              set_reminder_daily_pet(call.app().state(), ds, call.text(0), call.boolean(1)));
        },
        Lane::runtime}},
      {"mark_reminder_pet_artwork_ready",
       {[ds](Call& call) {
          return answer_null(
              mark_reminder_pet_artwork_ready(call.app(), call.app().state(), ds, call.text(0)));
        },
        Lane::runtime}},
      {"set_reminder_pet_presence",
       {[ds](Call& call) {
          return answer_null(set_reminder_pet_presence(call.app(), call.app().state(), ds,
                                                       call.text(0), call.unsigned_integer(1),
                                                       call.boolean(2)));
        },
        Lane::runtime}},
      {"begin_reminder_tutorial",
       {[rs, &pet_hooks](Call& call) {
          app::App& app = call.app();
          const TutorialWindows windows{
              [&] {
                // Showing the pet yields a value that the tutorial has no use for, so only success
                // or the error is passed on.
                return on_main_thread(app, [&]() -> core::Status {
                  auto shown = windows::show_pet_inner(app, app.state(), pet_hooks);
                  return shown ? core::Status{} : core::err(shown.error());
                });
              },
              [&] { return on_main_thread(app, [&] { return windows::hide_main_window(app); }); }};
          auto id = begin_reminder_tutorial(app.state(), rs, windows);
          // The id comes back as bare text and not as JSON, so it is quoted here instead of going
          // through answer.
          return id ? app::commands::resolve(json_text(*id)) : app::commands::reject(id.error());
        },
        Lane::blocking}},
      {"submit_reminder_tutorial_prompt",
       {[rs](Call& call) {
          return answer_null(
              submit_reminder_tutorial_prompt(call.app(), call.app().state(), rs, call.text(0)));
        },
        Lane::runtime}},
      {"acknowledge_reminder_tutorial",
       {[rs](Call& call) {
          return answer_null(acknowledge_reminder_tutorial(call.app(), call.app().state(), rs,
                                                           call.text(0), call.boolean(1)));
        },
        Lane::runtime}},
      // Blocking: the run's step is taken on the main thread, which the card's pool must not
      // wait for.
      {"finish_assistant_tutorial_reminder_exit",
       {[rs](Call& call) {
          auto exited = finish_assistant_tutorial_reminder_exit(call.app().state(), rs, call.text(0));
          // A false answer is still a success and goes out as the JSON literal; only an error
          // rejects the call.
          return exited ? app::commands::resolve(*exited ? "true" : "false")
                        : app::commands::reject(exited.error());
        },
        Lane::blocking}},
      {"mark_reminder_tutorial_opened",
       {[](Call& call) {
          return answer_null(mark_reminder_tutorial_opened(call.app(), call.app().state(),
                                                           call.text(0), call.text(1)));
        },
        Lane::blocking}},
  };
  // Stops at the first name the dispatcher refuses and returns that error. The names before it are
  // bound by then, and nothing here takes them back.
  for (const auto& [name, bound] : handlers) {
    if (auto done = dispatcher.bind(name, bound.first, bound.second); !done) {
      return done;
    }
  }
  return {};
}

} // namespace zorlan::reminders
