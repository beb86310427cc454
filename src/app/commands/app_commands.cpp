/*
 * Ties page commands to the application's functions and turns their results into replies. A
 * handler takes what it needs from the call, runs one function and hands the result to a helper,
 * which resolves with JSON or null, or rejects with the error text; the locale reset only rejects.
 * The reader for the settings record is registered before the handlers are bound.
 */
#include "app/commands/app_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "app/external_links.h"
#include "app/launch_at_login.h"
#include "app/settings_commands.h"
#include "app/settings_json.h"

namespace zorlan::app::commands {
namespace {

Reply from_status(const core::Status& status) {
  return status ? resolve_null() : reject(status.error());
}

template <class T, class ToJson>
Reply from_result(const core::Result<T>& result, ToJson to_json_text) {
  return result ? resolve(to_json_text(*result)) : reject(result.error());
}

std::string mutation_json(const PetMutationResult& result) {
  return to_json(result);
}

} // namespace

core::Status bind_app_commands(Dispatcher& d) {
  // The reader wraps its value in std::any and record<Settings>(0) below casts it back, so both
  // must mean the same type or the cast throws.
  d.add_record_reader("Settings",
                      [](const core::json::Value& v) { return std::any(read_settings(v)); });

  std::pair<const char*, Handler> handlers[] = {
      {"get_settings",
       [](Call& call) { return from_result(get_settings(call.state()), settings_view_json); }},
      {"save_settings",
       [](Call& call) {
         // record() gives a mutable reference, so the settings are handed over as movable; the
         // call's argument must not be read afterwards.
         return from_result(
             save_settings(call.app(), call.state(), std::move(call.record<Settings>(0))),
             settings_view_json);
       }},
      {"complete_onboarding",
       [](Call& call) {
         // App::state() stops the process when no state is registered, while Call::state() needs a
         // command that injects it.
         return from_result(complete_onboarding(call.app(), call.app().state()), mutation_json);
       }},
      {"set_locale",
       [](Call& call) {
         return from_result(set_locale(call.app(), call.app().state(), call.text(0)),
                            mutation_json);
       }},
      {"set_launch_at_startup",
       [](Call& call) {
         return from_result(set_launch_at_startup(call.app(), call.app().state(), call.boolean(0)),
                            mutation_json);
       }},
      {"open_external_url",
       [](Call& call) {
         return from_status(open_external_url_for_page(call.app(), call.window(), call.text(0)));
       }},
      {"log_fusion_bubble_resolution",
       [](Call& call) { return from_status(log_fusion_bubble_resolution(call.text(0))); }},
      {"dev_reset_locale",
       [](Call&) {
         // Release builds have no locale reset; the page's fallbacks handle the refusal.
         return reject("Language reset is only available in development or staging builds");
       }},
  };
  return d.bind_all(handlers);
}

} // namespace zorlan::app::commands
