/*
 * Runs the Apple and Facebook sign-ins that go through the back end. Each start function checks
 * the configured base URL, then gives run_browser_sign_in a callback that builds the start URL
 * once port and state are known, along with the function that waits for the provider's answer. The
 * outcome is either an error, an empty optional or a credential. A receipt shared with the browser
 * run records how the browser came back, and to_answer combines it with that outcome.
 */
#include "auth/server_sign_in.h"

#include "auth/random_token.h"
#include "auth/start_url.h"
#include "core/digest.h"

#include <fmt/format.h>
#include <string>
#include <utility>

namespace zorlan::auth {

core::Result<std::string> build_apple_start_url(std::string_view trimmed_base_url,
                                                std::uint16_t port, std::string_view state,
                                                std::string_view hashed_nonce,
                                                std::string_view language,
                                                bool allow_loopback_http) {
  // A named variable, because `pairs` holds only views and the digits must live until the query is
  // built.
  const std::string port_text = std::to_string(port);
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"loopback_port", port_text},
      {"state", state},
      {"hashed_nonce", hashed_nonce},
      {"language", language},
  };
  // `trimmed_base_url` must come without trailing slashes, as nothing is stripped here; one left
  // over would give "//api" in the path.
  auto url = append_start_query(fmt::format("{}/api/auth/apple/start", trimmed_base_url), pairs,
                                allow_loopback_http);
  // Every refusal by append_start_query ends in this one text, be it a malformed URL, a missing
  // host or a scheme that is not allowed.
  if (!url) {
    return core::err("apple start endpoint must be a valid URL");
  }
  return std::move(*url);
}

core::Result<std::string> build_facebook_start_url(std::string_view base_url, std::uint16_t port,
                                                   std::string_view state,
                                                   std::string_view language,
                                                   bool allow_loopback_http) {
  const std::string port_text = std::to_string(port);
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"loopback_port", port_text},
      {"state", state},
      {"language", language},
  };
  // Strips the slashes itself, unlike the Apple builder, so callers may pass the configured URL as
  // it stands.
  auto url = append_start_query(
      fmt::format("{}/api/auth/facebook/start", strip_trailing_slashes(base_url)), pairs,
      allow_loopback_http);
  if (!url) {
    return core::err("facebook start endpoint must be a valid URL");
  }
  return std::move(*url);
}

SignInAnswer<AppleOAuthCredential> start_apple_oauth(const SignInEnvironment& env,
                                                     const AppleOAuthConfig& config,
                                                     bool allow_loopback_http) {
  // Held by shared_ptr because the browser run is given its own pointer to the receipt.
  const auto receipt = std::make_shared<SignInBrowserReceipt>();
  // A lambda, so that each early return below still passes through to_answer together with the
  // receipt.
  auto inner = [&]() -> core::Result<std::optional<AppleOAuthCredential>> {
    const std::string_view base = strip_trailing_slashes(config.server_base_url);
    // A base URL made only of slashes counts as not configured too. Returning here means that no
    // browser run starts and the receipt stays empty.
    if (base.empty()) {
      return core::err("The Apple sign-in service URL is not configured.");
    }
    const std::string raw_nonce = generate_random_token();
    // Only the hash goes into the start URL. The raw nonce stays in this function and is returned
    // with the id_token, so that whoever uses the token can match the two.
    const std::string hashed_nonce = core::sha256_hex(raw_nonce);
    const BrowserUrl browser_url = [&](std::uint16_t port, const std::string& state) {
      return build_apple_start_url(base, port, state, hashed_nonce, env.language,
                                   allow_loopback_http);
    };
    auto callback = run_browser_sign_in<AppleOAuthCallback>(
        env, kAppleCallback, "Failed while waiting for the Apple sign-in callback: {}", browser_url,
        wait_for_apple_oauth_callback, receipt);
    if (!callback) {
      return core::err(std::move(callback).error());
    }
    // An empty optional is no error: the run ended without a credential, and that is passed on as
    // it is.
    if (!callback->has_value()) {
      return std::optional<AppleOAuthCredential>();
    }
    return std::optional(AppleOAuthCredential{std::move((*callback)->id_token), raw_nonce,
                                              std::move((*callback)->user)});
  };
  return to_answer(inner(), *receipt);
}

SignInAnswer<FacebookOAuthCredential> start_facebook_oauth(const SignInEnvironment& env,
                                                           const FacebookOAuthConfig& config,
                                                           bool allow_loopback_http) {
  const auto receipt = std::make_shared<SignInBrowserReceipt>();
  auto inner = [&]() -> core::Result<std::optional<FacebookOAuthCredential>> {
    // Only tests for emptiness; the unstripped URL goes on to build_facebook_start_url, which
    // strips it again.
    if (strip_trailing_slashes(config.server_base_url).empty()) {
      return core::err("The Facebook sign-in service URL is not configured.");
    }
    // Unlike the Apple flow, no nonce is made or sent; port, state and language are the whole
    // query.
    const BrowserUrl browser_url = [&](std::uint16_t port, const std::string& state) {
      return build_facebook_start_url(config.server_base_url, port, state, env.language,
                                      allow_loopback_http);
    };
    auto callback = run_browser_sign_in<FacebookOAuthCallback>(
        env, kFacebookCallback, "Failed while waiting for Facebook sign-in: {}", browser_url,
        wait_for_facebook_oauth_callback, receipt);
    if (!callback) {
      return core::err(std::move(callback).error());
    }
    if (!callback->has_value()) {
      return std::optional<FacebookOAuthCredential>();
    }
    return std::optional(FacebookOAuthCredential{std::move((*callback)->access_token)});
  };
  // inner() has finished before to_answer starts, so the receipt already holds whatever the run
  // recorded.
  return to_answer(inner(), *receipt);
}

} // namespace zorlan::auth
