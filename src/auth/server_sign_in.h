#pragma once

// Apple and Facebook sign-in through the back end: the browser opens the back end's start page
// for the provider, which ends by sending the browser to the loopback listener with the
// provider's credential. Nothing is exchanged or checked here; the interface signs in with it.

#include "auth/browser_sign_in.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::auth {

struct AppleOAuthConfig {
  std::string server_base_url;
};
struct FacebookOAuthConfig {
  std::string server_base_url;
};

struct AppleOAuthCredential {
  std::string id_token;
  std::string raw_nonce;
  std::optional<std::string> user; // the callback's `user` text as decoded
  friend bool operator==(const AppleOAuthCredential&, const AppleOAuthCredential&) = default;
};

struct FacebookOAuthCredential {
  std::string access_token;
  friend bool operator==(const FacebookOAuthCredential&, const FacebookOAuthCredential&) = default;
};

// The start URLs, or the provider's invalid-start-URL text. `allow_loopback_http` lets a
// development build use a local back end over plain http.
core::Result<std::string> build_apple_start_url(std::string_view trimmed_base_url,
                                                std::uint16_t port, std::string_view state,
                                                std::string_view hashed_nonce,
                                                std::string_view language,
                                                bool allow_loopback_http);
core::Result<std::string> build_facebook_start_url(std::string_view base_url, std::uint16_t port,
                                                   std::string_view state,
                                                   std::string_view language,
                                                   bool allow_loopback_http);

SignInAnswer<AppleOAuthCredential> start_apple_oauth(const SignInEnvironment& env,
                                                     const AppleOAuthConfig& config,
                                                     bool allow_loopback_http);
SignInAnswer<FacebookOAuthCredential> start_facebook_oauth(const SignInEnvironment& env,
                                                           const FacebookOAuthConfig& config,
                                                           bool allow_loopback_http);

} // namespace zorlan::auth
