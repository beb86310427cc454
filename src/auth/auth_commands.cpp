/*
 * Connects the page's sign-in and account commands to the code that carries them out. Binding
 * registers the configuration readers first, then puts each handler on its lane. When a sign-in is
 * called, its handler gathers an environment from the call, runs the provider's start function on
 * its own thread and turns the answer into a reply. The handlers share one copy of the build
 * settings and of the forward callback. A waiting sign-in is cancelled through the cancel
 * registry, not through anything kept here.
 */
#include "auth/auth_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "app/locale_config.h"
#include "auth/account_purge.h"
#include "auth/cancel_registry.h"
#include "auth/google_sign_in.h"
#include "auth/oauth_config_reader.h"
#include "auth/server_sign_in.h"
#include "core/json_read.h"
#include "core/json_writer.h"

#include <any>
#include <array>
#include <memory>
#include <string>
#include <utility>

namespace zorlan::auth {
namespace json = core::json;
using app::commands::Call;
using app::commands::Handler;
using app::commands::Reply;

namespace {

constexpr std::string_view kMainWindow = "main";

// Built anew for each call, so the language is the one in force when the command starts. Before
// the application state exists, the manifest's default locale stands in.
SignInEnvironment environment(const Call& call, const MainWindowForward& main_window_forward) {
  app::App& app = call.app();
  app::AppState* state = app.try_state();
  return {app.clock(), app.opener(),
          state != nullptr ? app::locale_config::native_locale(*state)
                           : app::locale_config::manifest().default_locale,
          // The user left the main window for the browser; coming back lands there.
          call.window() == kMainWindow ? main_window_forward : MainWindowForward()};
}

// Returns a complete JSON value, quotes included, so callers must splice it in with `raw_value`;
// passing it to `string` would quote it a second time.
std::string optional_json(const std::optional<std::string>& text) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.optional_string(text ? &*text : nullptr);
  return out;
}

// One overload per credential type: `reply` picks it by the type of the answer, so a new provider
// needs its own overload here.
std::string credential_json(const GoogleOAuthCredential& c) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("idToken");
  w.string(c.id_token);
  w.key("accessToken");
  w.raw_value(optional_json(c.access_token));
  w.end_object();
  return out;
}

std::string credential_json(const AppleOAuthCredential& c) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("idToken");
  w.string(c.id_token);
  w.key("rawNonce");
  w.string(c.raw_nonce);
  w.key("user");
  w.raw_value(optional_json(c.user));
  w.end_object();
  return out;
}

std::string credential_json(const FacebookOAuthCredential& c) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("accessToken");
  w.string(c.access_token);
  w.end_object();
  return out;
}

// Credentials and the secret they were made with never reach a log: the answer goes back to
// the page only.
template <class T> Reply reply(const SignInAnswer<T>& answer) {
  // Three outcomes reach the page: an error rejects with a JSON record, a credential resolves with
  // its JSON, and a wait cancelled by a newer sign-in resolves with null. Null is therefore not a
  // failure, and the page has to expect it.
  if (!answer) {
    return app::commands::reject_record(to_json(answer.error()));
  }
  return answer->has_value() ? app::commands::resolve(credential_json(**answer))
                             : app::commands::resolve_null();
}

// For commands with nothing to return: success is null, and a failure rejects with the status's
// own error rather than a sign-in error record.
Reply from_status(const core::Status& status) {
  return status ? app::commands::resolve_null() : app::commands::reject(status.error());
}

} // namespace

core::Status bind_auth_commands(app::commands::Dispatcher& dispatcher,
                                MainWindowForward main_window_forward) {
  return bind_auth_commands(dispatcher, auth_build_settings(), std::move(main_window_forward));
}

core::Status bind_auth_commands(app::commands::Dispatcher& d, AuthBuildSettings settings,
                                MainWindowForward main_window_forward) {
  d.add_record_reader("GoogleOAuthConfig",
                      [](const json::Value& v) { return std::any(read_google_oauth_config(v)); });
  d.add_record_reader("AppleOAuthConfig",
                      [](const json::Value& v) { return std::any(read_apple_oauth_config(v)); });
  d.add_record_reader("FacebookOAuthConfig",
                      [](const json::Value& v) { return std::any(read_facebook_oauth_config(v)); });

  // The handlers run long after this function has returned, so they hold these through shared
  // pointers; capturing the parameters by reference would leave them dangling.
  const auto build = std::make_shared<const AuthBuildSettings>(std::move(settings));
  const auto forward = std::make_shared<const MainWindowForward>(std::move(main_window_forward));
  std::pair<const char*, Handler> handlers[] = {
      {"cancel_other_oauth_polls",
       [](Call& call) {
         return from_status(oauth_cancel_registry::cancel_other_oauth_polls(call.text(0)));
       }},
  };
  // The first binding that fails ends the function with its error; what was registered before it
  // is not undone here.
  if (auto bound = d.bind_all(handlers); !bound) {
    return bound;
  }
  if (auto bound = d.bind(
          "purge_account_local_data",
          [](Call& call) {
            // The uid is passed on as the page sent it, because the purge sanitizes it before
            // using it in a file name.
            return from_status(purge_account_local_data(call.app(), call.text(0)));
          },
          app::commands::Lane::blocking);
      !bound) {
    return bound;
  }
  // A sign-in waits up to 180 seconds for the browser and then for the token endpoint: the
  // waits lane, so three of them never hold a thread that short work or a command needs.
  std::pair<const char*, Handler> sign_ins[] = {
      {"start_google_oauth",
       [build, forward](Call& call) {
         return reply(start_google_oauth(
             environment(call, *forward), call.record<GoogleOAuthConfig>(0),
             GoogleEndpoints{build->google_authorization_endpoint, build->google_token_endpoint}));
       }},
      {"start_apple_oauth",
       [build, forward](Call& call) {
         // Only Google's endpoints come from the settings; Apple and Facebook are given just the
         // development flag.
         return reply(start_apple_oauth(environment(call, *forward),
                                        call.record<AppleOAuthConfig>(0), build->development));
       }},
      {"start_facebook_oauth",
       [build, forward](Call& call) {
         return reply(start_facebook_oauth(
             environment(call, *forward), call.record<FacebookOAuthConfig>(0), build->development));
       }},
  };
  // Each handler is moved out of the table, which is local and walked only once.
  for (auto& [name, handler] : sign_ins) {
    if (auto bound = d.bind(name, std::move(handler), app::commands::Lane::waits); !bound) {
      return bound;
    }
  }
  return {};
}

} // namespace zorlan::auth
