/*
 * Translates page calls into calls on the break and screensaver functions, and their results back
 * into JSON replies. Arguments are read by position, mostly a generation number that lets the
 * callee recognise a call about an older presentation. Most handlers run to the end on the calling
 * thread. Restoring the pet is different: it is posted to the main thread while the caller waits
 * in short slices, so that a quit can end the wait.
 */
#include "wellness/wellness_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/dispatcher.h"
#include "app/screensaver_record.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "wellness/screensaver_presentation.h"
#include "wellness/wellness_presentation.h"
#include "wellness/wellness_return.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

namespace zorlan::wellness {
namespace {

using app::commands::Call;
using app::commands::Reply;

// Length of one wait slice, and so roughly the longest time a quit request goes unnoticed by a
// waiting restore.
constexpr std::chrono::milliseconds kQuitCheck{100};

Reply json_text(std::string_view text) {
  std::string out;
  core::json::append_string(out, text);
  return app::commands::resolve(std::move(out));
}

// A refusal such as a stale generation is still an outcome and resolves with its text; the page
// sees a rejection just for a real error.
template <class Outcome> Reply from_outcome(const core::Result<Outcome>& outcome) {
  return outcome ? json_text(app::outcome_text(*outcome)) : app::commands::reject(outcome.error());
}

Reply from_status(const core::Status& status) {
  return status ? app::commands::resolve_null() : app::commands::reject(status.error());
}

// The hand-off waits on the main thread's timers; this runtime thread waits for its answer,
// holding no lock.
Reply restore_on_main_thread(const OverlayContext& o, std::optional<std::uint64_t> generation) {
  // Shared, because this function may return on a quit while the posted work still holds the
  // promise. It also makes the callback copyable, which a bare promise would not.
  auto answer = std::make_shared<std::promise<core::Result<bool>>>();
  std::future<core::Result<bool>> answered = answer->get_future();
  // Everything is captured by value, since this stack frame may be gone when the main thread gets
  // to the work.
  o.app.window_system().main_thread().post([o, generation, answer] {
    restore_pet_after_wellness(o, generation,
                               [answer](core::Result<bool> done) { answer->set_value(done); });
  });
  // A quit may drop the hop or the hand-off unanswered: stop waiting once it is asked for.
  while (answered.wait_for(kQuitCheck) != std::future_status::ready) {
    // Looked at after a slice has passed without an answer, so an answer that is already there
    // wins over a quit.
    if (o.state().quit_requested.load()) {
      return app::commands::reject("the application is quitting");
    }
  }
  try {
    core::Result<bool> done = answered.get();
    if (!done) {
      return app::commands::reject(done.error());
    }
    return app::commands::resolve(*done ? "true" : "false");
  } catch (const std::future_error&) {
    return app::commands::reject("the application is quitting");
  }
}

} // namespace

core::Status bind_wellness_commands(app::commands::Dispatcher& dispatcher,
                                    const OverlayContext& context) {
  const OverlayContext& o = context;
  // Capturing `o` by name copies the context even though `o` is a reference. The handlers stay
  // valid after this function returns, as long as what the context refers to lives.
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"acknowledge_wellness_visible_frame",
       [o](Call& call) {
         return from_outcome(acknowledge_wellness_visible_frame(o, call.unsigned_integer(0)));
       }},
      {"get_screensaver_state",
       [](Call& call) {
         auto s = call.state().screensaver.lock();
         if (!s) {
           // A poisoned lock goes to core::fatal here, not to a rejection the page could handle.
           core::fatal("screensaver lock poisoned");
         }
         return app::commands::resolve(app::screensaver_state_json(**s));
       }},
      {"hide_screensaver",
       [o](Call& call) {
         return from_outcome(hide_ordinary_screensaver_generation(o, call.unsigned_integer(0)));
       }},
      {"hide_wellness",
       [o](Call& call) {
         return from_outcome(hide_wellness_generation(o, call.unsigned_integer(0)));
       }},
      {"prepare_pet_return_after_wellness",
       [o](Call& call) {
         return from_status(prepare_pet_return_after_wellness(o, call.unsigned_integer(0)));
       }},
      {"present_screensaver",
       [o](Call& call) { return from_outcome(present_screensaver(o, call.unsigned_integer(0))); }},
      {"present_wellness",
       [o](Call& call) { return from_outcome(present_wellness(o, call.unsigned_integer(0))); }},
      {"preview_screensaver", [o](Call&) { return from_status(preview_screensaver(o)); }},
      {"release_wellness_presentation",
       [o](Call& call) {
         // This call has no outcome, so the page gets null even when the generation was stale and
         // nothing was released.
         release_wellness_presentation(o, call.unsigned_integer(0));
         return app::commands::resolve_null();
       }},
      {"restore_pet_after_wellness",
       [o](Call& call) {
         // A missing argument is passed on as no generation, which differs from generation 0.
         return restore_on_main_thread(o, call.has(0) ? std::optional(call.unsigned_integer(0))
                                                      : std::nullopt);
       }},
      {"show_wellness",
       [o](Call& call) {
         // The fields are filled by position and the first four are texts, so a changed order
         // would compile and silently swap them. On success the page gets the generation as a
         // plain JSON number, to use in its later calls.
         auto generation =
             show_wellness(o, WellnessAnnouncement{call.text(0), call.text(1), call.text(2),
                                                   call.text(3), call.text_list(4)});
         return generation ? app::commands::resolve(std::to_string(*generation))
                           : app::commands::reject(generation.error());
       }},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::wellness
