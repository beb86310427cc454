/*
 * Connects the names the pages call to the Ask functions. Each handler reads its arguments from
 * the Call by position, runs one function and turns the result into a Reply: JSON text on success,
 * the function's error as a rejection. Most handlers first build an AskContext from the call's app
 * and the shared services. The quick commands are bound together, and the three that wait or write
 * settings are bound one by one with a lane of their own.
 */
#include "ask/ask_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "ask/ask_availability.h"
#include "ask/ask_close.h"
#include "ask/ask_frame.h"
#include "ask/ask_native_state.h"
#include "ask/ask_panel_mode.h"
#include "ask/ask_presentation.h"

#include <fmt/format.h>
#include <utility>

namespace zorlan::ask {
namespace {

using app::commands::Call;
using app::commands::Lane;
using app::commands::Reply;

// Replies carry JSON text, so the value goes out as the bare word true or false, without quotes.
Reply boolean(bool value) {
  return app::commands::resolve(value ? "true" : "false");
}

// The overloads of answer are picked by the result type of the wrapped function, so a handler that
// returns one of these types needs no conversion of its own.
Reply answer(const core::Result<bool>& value) {
  return value ? boolean(*value) : app::commands::reject(value.error());
}

// The number is written as bare digits: 42 is sent as 42, not as a string.
Reply answer(const core::Result<std::uint64_t>& value) {
  return value ? app::commands::resolve(fmt::format("{}", *value))
               : app::commands::reject(value.error());
}

// A Status has no value to send, so success is answered with null.
Reply answer(const core::Status& done) {
  return done ? app::commands::resolve_null() : app::commands::reject(done.error());
}

// The quotes make the mode a JSON string. Nothing is escaped here, so the mode's text must not
// contain quotes or backslashes.
Reply answer(const core::Result<AskPanelMode>& mode) {
  return mode ? app::commands::resolve(fmt::format(R"("{}")", to_string(*mode)))
              : app::commands::reject(mode.error());
}

} // namespace

core::Status bind_ask_commands(app::commands::Dispatcher& dispatcher, AskCommandServices services) {
  // `services` is captured by value, but its members are references: the copy outlives this
  // function, while the objects behind it must live as long as the handlers. The context is built
  // anew for each call.
  auto context = [services](Call& call) {
    return AskContext{call.app(), call.app().state(), services.ask, services.pet_hooks,
                      services.main_hooks};
  };
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"get_ask_native_state",
       [](Call& call) -> Reply {
         // The state is turned into JSON by to_json, so the reply takes it without added quotes.
         auto native = ask_native_state(call.app(), call.app().state());
         return native ? app::commands::resolve(to_json(*native))
                       : app::commands::reject(native.error());
       }},
      {"set_ask_shortcut_available",
       [&reminders = services.reminders](Call& call) -> Reply {
         auto changed =
             set_ask_shortcut_available(call.app(), call.app().state(), reminders, call.boolean(0));
         return changed ? boolean(*changed) : app::commands::reject(changed.error());
       }},
      {"get_ask_shortcut_permission",
       [&keys = services.keys](Call& call) -> Reply {
         return boolean(get_ask_shortcut_permission(keys, call.boolean(0)));
       }},
      {"present_ask_window",
       [context](Call& call) { return answer(present_ask_window(context(call), call.window())); }},
      {"get_ask_panel_mode",
       [context](Call& call) -> Reply {
         // This mode arrives as text and not as AskPanelMode, so it is quoted here instead of
         // going through answer.
         auto mode = get_ask_panel_mode(context(call), call.window());
         return mode ? app::commands::resolve(fmt::format(R"("{}")", *mode))
                     : app::commands::reject(mode.error());
       }},
      {"get_ask_window_presentation_id",
       [context](Call& call) {
         return answer(get_ask_window_presentation_id(context(call), call.window()));
       }},
      {"is_ask_window_visible",
       [context](Call& call) {
         return answer(is_ask_window_visible(context(call), call.window()));
       }},
      {"request_ask_close",
       [context](Call& call) { return answer(request_ask_close(context(call), call.window())); }},
      {"complete_ask_close",
       [context](Call& call) {
         // call.window() names the calling window; complete_ask_close itself decides whether that
         // caller may close the panel, so the handler checks nothing.
         return answer(complete_ask_close(context(call), call.window(), call.unsigned_integer(0)));
       }},
      {"get_ask_window_frame",
       [context](Call& call) -> Reply {
         auto frame = get_ask_window_frame(context(call), call.window());
         // The frame is already the reply's text and is passed on unchanged; quoting it would turn
         // it into a string.
         return frame ? app::commands::resolve(*frame) : app::commands::reject(frame.error());
       }},
      {"set_ask_window_frame",
       [context](Call& call) {
         return answer(set_ask_window_frame(context(call), call.window(), call.number(0),
                                            call.number(1), call.number(2), call.number(3)));
       }},
      {"set_ask_window_expanded",
       [context](Call& call) {
         return answer(set_ask_window_expanded(context(call), call.window(), call.boolean(0)));
       }},
      {"get_ask_window_expanded",
       [context](Call& call) {
         return answer(get_ask_window_expanded(context(call), call.window()));
       }},
  };
  // The first binding that fails ends the function with its error; commands bound before it are
  // not taken back here.
  if (auto bound = dispatcher.bind_all(handlers); !bound) {
    return bound;
  }
  // It waits for the drag to end, which runs on the main thread meanwhile: the waits lane.
  if (auto bound = dispatcher.bind(
          "begin_ask_edge_resize",
          [context, &resize = services.edge_resize](Call& call) {
            return answer(
                begin_ask_edge_resize(context(call), call.window(), call.text(0), resize));
          },
          Lane::waits);
      !bound) {
    return bound;
  }
  // They write the settings file, so they run off the main thread; their window calls hop to
  // it.
  if (auto bound = dispatcher.bind(
          "mark_ask_message_sent",
          [context](Call& call) {
            return answer(mark_ask_message_sent(context(call), call.window()));
          },
          Lane::blocking);
      !bound) {
    return bound;
  }
  // Last binding, so its status is the result of the whole function.
  return dispatcher.bind(
      "set_ask_conversation_present",
      [context](Call& call) {
        return answer(set_ask_conversation_present(context(call), call.window(), call.boolean(0)));
      },
      Lane::blocking);
}

} // namespace zorlan::ask
