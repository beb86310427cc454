#pragma once

// The wait for one browser callback on a loopback listener: one thread, up to 180 seconds,
// ended early by the callback, the cancel flag or a fatal error. The browser gets a small
// result page; the wait returns the callback's query to its command.

#include "auth/callback_query.h"
#include "auth/cancel_registry.h"
#include "auth/loopback_listener.h"
#include "auth/sign_in_receipt.h"
#include "core/clock.h"
#include "core/result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::auth {

inline constexpr std::chrono::seconds kCallbackDeadline{180};

// What differs between the providers' waits.
struct CallbackProvider {
  std::string_view name;          // registry and receipt
  std::string_view callback_path; // a prefix of the callback's target
  std::string_view accept_failure;
  std::string_view deadline_text;
  std::string_view refusal_prefix; // followed by `error` (and `error_description` if used)
  bool refusal_has_description;
  std::string_view credential_key;
  std::string_view credential_missing;
};

extern const CallbackProvider kGoogleCallback;
extern const CallbackProvider kAppleCallback;
extern const CallbackProvider kFacebookCallback;

// Provider texts are cut to this many characters before they are shown or returned.
inline constexpr std::size_t kMaxProviderErrorChars = 300;

struct CallbackWait {
  Socket listener; // closed when the wait returns, whatever the result
  std::string expected_state;
  CancelFlag cancel;
  std::string language;
  std::shared_ptr<SignInBrowserReceipt> receipt; // may be null
  core::Clock* clock = nullptr;
  // Called once, on the waiting thread, when the browser came back with a callback that passed
  // the state check (after its page was answered); may be empty.
  std::function<void()> browser_returned = {};
};

// The query of the callback that got the success page; nullopt when the cancel flag ended the
// wait; otherwise the text that ends the sign-in.
using CallbackResult = core::Result<std::optional<QueryPairs>>;
CallbackResult wait_for_oauth_callback(const CallbackProvider& provider, CallbackWait wait);

struct GoogleOAuthCallback {
  std::string code;
};
struct AppleOAuthCallback {
  std::string id_token;
  std::optional<std::string> user;
};
struct FacebookOAuthCallback {
  std::string access_token;
};

core::Result<std::optional<GoogleOAuthCallback>> wait_for_google_oauth_callback(CallbackWait wait);
core::Result<std::optional<AppleOAuthCallback>> wait_for_apple_oauth_callback(CallbackWait wait);
core::Result<std::optional<FacebookOAuthCallback>>
wait_for_facebook_oauth_callback(CallbackWait wait);

// The first `max_chars` characters of UTF-8 `text`.
std::string_view cut_to_chars(std::string_view text, std::size_t max_chars);

} // namespace zorlan::auth
