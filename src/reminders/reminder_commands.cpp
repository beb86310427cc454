/*
 * Connects the pages' reminder commands to the functions that carry them out. Record readers turn
 * JSON arguments into typed records, and each handler unpacks its call by position, runs the
 * matching function and turns the result into a reply. The handlers keep their own copy of the
 * services, and the lane bound with each decides where it runs.
 */
#include "reminders/reminder_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "reminders/reminder_json_read.h"

#include <any>
#include <utility>

namespace zorlan::reminders {
namespace {

using app::commands::Call;
using app::commands::Lane;
using app::commands::Reply;

// The text of a success is passed on as it stands, already JSON; an error rejects the call with
// its message.
Reply answer(const core::Result<std::string>& result) {
  return result ? app::commands::resolve(*result) : app::commands::reject(result.error());
}

} // namespace

core::Status bind_reminder_commands(app::commands::Dispatcher& dispatcher,
                                    ReminderServices services) {
  // The readers wrap their record in std::any, and the handlers below ask for it by type through
  // call.record, so the two must agree.
  dispatcher.add_record_reader(
      "ReminderOperation", [](const core::json::Value& v) { return std::any(read_operation(v)); });
  dispatcher.add_record_reader("ReminderOperationResult", [](const core::json::Value& v) {
    return std::any(read_operation_result(v));
  });
  dispatcher.add_record_reader("ReminderSnapshotResponse", [](const core::json::Value& v) {
    return std::any(read_snapshot(v));
  });

  // The table lets only the windows that own these call them. Those that write the state file
  // run on the blocking pool, and reading waits for their lock, so none runs on the main thread.
  const std::pair<const char*, std::pair<app::commands::Handler, Lane>> handlers[] = {
      {"activate_reminder_account",
       {[services](Call& call) {
          // A missing id stays nullopt, which activate_reminder_account takes as signing out.
          std::optional<std::string> id;
          if (call.has(0)) {
            id = call.text(0);
          }
          return answer(activate_reminder_account(call.app(), call.app().state(), services, id,
                                                  call.unsigned_integer(1)));
        },
        Lane::blocking}},
      {"get_reminder_account_state",
       {[](Call& call) {
          return answer(get_reminder_account_state(call.app().state(), call.text(0),
                                                   call.unsigned_integer(1)));
        },
        Lane::runtime}},
      {"commit_reminder_operation",
       {[services](Call& call) {
          return answer(commit_reminder_operation(call.app(), call.app().state(), services,
                                                  call.text(0), call.unsigned_integer(1),
                                                  call.record<ReminderOperation>(2)));
        },
        Lane::blocking}},
      {"apply_reminder_sync_response",
       {[services](Call& call) {
          // The operation's result is optional; the snapshot in position 3 is read in any case.
          std::optional<ReminderOperationResult> result;
          if (call.has(2)) {
            result = call.record<ReminderOperationResult>(2);
          }
          return answer(apply_reminder_sync_response(call.app(), call.app().state(), services,
                                                     call.text(0), call.unsigned_integer(1), result,
                                                     call.record<ReminderSnapshotResponse>(3)));
        },
        Lane::blocking}},
  };
  // Stops at the first command that cannot be bound and returns its error; those bound before it
  // stay bound.
  for (const auto& [name, bound] : handlers) {
    if (auto done = dispatcher.bind(name, bound.first, bound.second); !done) {
      return done;
    }
  }
  return {};
}

} // namespace zorlan::reminders
