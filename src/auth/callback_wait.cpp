/*
 * Runs the wait for a browser's return on the calling thread. Each round checks the deadline, then
 * the cancel flags, then lets the connections do one pass and handles the requests it gives out. A
 * request goes through the path check, the state check, the provider's error and the credential
 * check, in that order, and an empty `Handled` at any of them keeps the wait going. The provider
 * tables supply the texts and keys that differ, and the three typed functions at the end turn the
 * resulting query into each provider's own struct.
 */
#include "auth/callback_wait.h"

#include "auth/callback_connections.h"
#include "auth/random_token.h"
#include "auth/result_page.h"
#include "core/cancellation.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8_text.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>

namespace zorlan::auth {

// The values are matched to CallbackProvider's fields by position, so a new or moved field must be
// changed in all three tables. The texts with "{}" are format patterns that receive one error
// text.
const CallbackProvider kGoogleCallback{
    "google",
    "/oauth/google/callback",
    "Failed to read the Google sign-in callback: {}",
    "Google sign-in timed out. Please try again.",
    "Google refused sign-in:",
    true,
    "code",
    "The Google sign-in callback is missing code.",
};

// The false here makes refusal_text leave `error_description` out, so Apple's refusal shows the
// `error` value alone.
const CallbackProvider kAppleCallback{
    "apple",
    "/apple_callback",
    "Failed to read the Apple sign-in callback: {}",
    "Apple sign-in timed out. Please try again.",
    "Apple refused sign-in:",
    false,
    "id_token",
    "The Apple sign-in callback is missing id_token.",
};

const CallbackProvider kFacebookCallback{
    "facebook",
    "/facebook_callback",
    "Failed to read the Facebook callback: {}",
    "Facebook sign-in timed out. Please try again.",
    "Facebook refused sign-in:",
    true,
    "access_token",
    "The Facebook callback is missing a credential.",
};

namespace {

constexpr std::string_view kSuccessText =
    "Signed in successfully. You can close this window and return to the app.";
constexpr std::string_view kStateFailureText = "Sign-in state check failed. Please try again.";

// nullopt: the wait goes on.
using Handled = std::optional<CallbackResult>;

core::Status send_page(int connection, const std::string& language, bool success,
                       std::string_view message) {
  const std::string page = oauth_result_page(language, success, message);
  return success ? write_http_response(connection, 200, "OK", page)
                 : write_http_response(connection, 400, "Bad Request", page);
}

std::string refusal_text(const CallbackProvider& provider, const QueryPairs& pairs,
                         std::string_view error) {
  if (!provider.refusal_has_description) {
    return fmt::format("{} {}", provider.refusal_prefix, error);
  }
  const std::string_view description =
      cut_to_chars(query_value(pairs, "error_description"), kMaxProviderErrorChars);
  // The trim removes the space left by an empty description: "Google refused sign-in:
  // access_denied " loses its last character.
  return std::string(
      core::trim_white_space(fmt::format("{} {} {}", provider.refusal_prefix, error, description)));
}

// Returns nullopt only for a state mismatch. Past that check every path returns a result and so
// ends the wait, whether it is a refusal, a missing credential or a success.
Handled handle_callback(const CallbackProvider& provider, const CallbackWait& wait, int connection,
                        const std::string& target) {
  const QueryPairs pairs = parse_query_from_path(target);
  if (!constant_time_equals(query_value(pairs, "state"), wait.expected_state)) {
    // Only the browser that was sent out knows the state: anything else is answered and
    // ignored, so that another local program cannot end the sign-in.
    core::log_line("account", "refused a sign-in callback whose state does not match");
    if (auto sent = send_page(connection, wait.language, false, kStateFailureText); !sent) {
      core::log_line("account", sent.error());
    }
    return std::nullopt;
  }
  // This is a view into `pairs`, which must stay alive and unchanged until the last use of `error`
  // below.
  const std::string_view error = cut_to_chars(query_value(pairs, "error"), kMaxProviderErrorChars);
  // Recorded after the state check, so a request with a foreign state leaves no mark on the
  // receipt, and before the branches, so a callback without an error is recorded too, with an
  // empty text.
  if (wait.receipt) {
    wait.receipt->record_callback(provider.name, error);
  }
  if (!error.empty()) {
    const std::string refusal = refusal_text(provider, pairs, error);
    // If the page cannot be sent, the send error becomes the result in place of the refusal. The
    // success page further down is treated differently: there a failed send is only logged.
    if (auto sent = send_page(connection, wait.language, false, refusal); !sent) {
      return CallbackResult(core::err(sent.error()));
    }
    return CallbackResult(core::err(oauth_message(wait.language, refusal)));
  }
  // query_value gives an empty view both for an absent key and for "code=", so both end the
  // sign-in as a missing credential.
  if (query_value(pairs, provider.credential_key).empty()) {
    if (auto sent = send_page(connection, wait.language, false, provider.credential_missing);
        !sent) {
      return CallbackResult(core::err(sent.error()));
    }
    return CallbackResult(core::err(std::string(provider.credential_missing)));
  }
  // The credential is here: a tab the user already closed must not cost the sign-in.
  if (auto sent = send_page(connection, wait.language, true, kSuccessText); !sent) {
    core::log_line("account", sent.error());
  }
  return CallbackResult(std::optional(pairs));
}

// Whatever another local program sends, only a callback that passes the state check ends the
// wait; everything else is answered as well as the connection allows, and dropped.
Handled handle_request(const CallbackProvider& provider, const CallbackWait& wait,
                       const ReceivedRequest& received) {
  const CallbackRequest& request = received.request;
  const int connection = received.connection.fd();
  // The target still carries its query, so the path is compared as a prefix:
  // "/oauth/google/callback?code=x&state=y" passes for Google. A browser's extra request such as
  // "/favicon.ico" gets the 404 and the wait goes on.
  if (request.method != "GET" || !request.target.starts_with(provider.callback_path)) {
    (void)write_http_response(connection, 404, "Not Found", "Not found.");
    return std::nullopt;
  }
  Handled handled = handle_callback(provider, wait, connection, request.target);
  // Also runs for refusals and missing credentials, since the browser has come back in those cases
  // as well. A state mismatch leaves `handled` empty and does not trigger it.
  if (handled && wait.browser_returned) {
    wait.browser_returned();
  }
  return handled;
}

CallbackResult timed_out(const CallbackProvider& provider, const CallbackWait& wait) {
  if (wait.receipt) {
    wait.receipt->record_deadline();
  }
  return core::err(std::string(provider.deadline_text));
}

} // namespace

std::string_view cut_to_chars(std::string_view text, std::size_t max_chars) {
  return core::utf8::first_chars(text, max_chars);
}

CallbackResult wait_for_oauth_callback(const CallbackProvider& provider, CallbackWait wait) {
  // Taking the socket into a local ties its lifetime to this function, so it is closed on every
  // return below.
  const Socket listener = std::move(wait.listener);
  // The current flags are read first so that setting O_NONBLOCK keeps the others.
  // CallbackConnections relies on a non-blocking listener: an accept that blocked would keep this
  // loop from seeing its deadline and cancel flag.
  const int flags = ::fcntl(listener.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return core::err(fmt::format("Failed to configure the local sign-in callback: {}",
                                 core::os_error_text(errno)));
  }
  core::Clock& clock = *wait.clock;
  // Fixed once, before the loop, so requests that are answered and dropped do not extend the wait.
  // The monotonic clock keeps it independent of changes to the system's time.
  const core::MonotonicTime deadline = clock.monotonic() + kCallbackDeadline;
  // Declared after the listener, so open connections close before it does.
  CallbackConnections connections(listener.fd(), clock);

  for (;;) {
    const core::MonotonicTime now = clock.monotonic();
    // Tested before the cancel flags, so a wait that is both late and cancelled reports the
    // timeout.
    if (now >= deadline) {
      return timed_out(provider, wait);
    }
    // Cancelled by the page, or by the application quitting.
    if (wait.cancel->load() || core::cancellation_requested()) {
      // An empty optional inside a successful result means cancelled; callers must keep it apart
      // from an error.
      return std::optional<QueryPairs>();
    }
    // The pass itself waits for the sockets, up to kPollInterval, which keeps this loop from
    // spinning and bounds how long an idle wait takes to notice a cancel.
    auto received = connections.pass(now);
    if (!received) {
      // The pattern comes from the provider table at run time, so fmt cannot check it while
      // compiling and needs fmt::runtime.
      return core::err(fmt::format(fmt::runtime(provider.accept_failure), received.error()));
    }
    for (const ReceivedRequest& request : *received) {
      // The first request with a result ends the wait; those after it in the same batch are not
      // handled.
      if (Handled handled = handle_request(provider, wait, request)) {
        return std::move(*handled);
      }
    }
  }
}

namespace {

// The provider's success value from the callback's query.
template <class T, class Make>
core::Result<std::optional<T>> success_value(CallbackResult result, Make make) {
  // Errors and cancellation pass through unchanged, and `make` runs only when there is a query. By
  // then handle_callback has seen a non-empty credential under the provider's key, so the `make`
  // functions below read it without testing again.
  if (!result) {
    return core::err(std::move(result).error());
  }
  if (!result->has_value()) {
    return std::optional<T>();
  }
  return std::optional<T>(make(**result));
}

} // namespace

core::Result<std::optional<GoogleOAuthCallback>> wait_for_google_oauth_callback(CallbackWait wait) {
  return success_value<GoogleOAuthCallback>(
      wait_for_oauth_callback(kGoogleCallback, std::move(wait)), [](const QueryPairs& pairs) {
        // The key read here must be the table's `credential_key`, the one whose presence was
        // checked. The value is copied into a string because the view would dangle once the pairs
        // are gone.
        return GoogleOAuthCallback{std::string(query_value(pairs, "code"))};
      });
}

core::Result<std::optional<AppleOAuthCallback>> wait_for_apple_oauth_callback(CallbackWait wait) {
  return success_value<AppleOAuthCallback>(
      wait_for_oauth_callback(kAppleCallback, std::move(wait)), [](const QueryPairs& pairs) {
        const std::string_view user = query_value(pairs, "user");
        return AppleOAuthCallback{std::string(query_value(pairs, "id_token")),
                                  user.empty() ? std::nullopt : std::optional<std::string>(user)};
      });
}

core::Result<std::optional<FacebookOAuthCallback>>
wait_for_facebook_oauth_callback(CallbackWait wait) {
  return success_value<FacebookOAuthCallback>(
      wait_for_oauth_callback(kFacebookCallback, std::move(wait)), [](const QueryPairs& pairs) {
        return FacebookOAuthCallback{std::string(query_value(pairs, "access_token"))};
      });
}

} // namespace zorlan::auth
