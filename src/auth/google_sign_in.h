#pragma once

// Google sign-in in the system browser: the authorization-code flow with PKCE (S256), a
// loopback redirect, and the code exchanged at the token endpoint for Google's tokens.

#include "auth/browser_sign_in.h"
#include "core/result.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::auth {

struct GoogleOAuthConfig {
  std::string client_id;
  std::string client_secret; // a build setting of the interface; never logged or shown
};

struct GoogleOAuthCredential {
  std::string id_token;
  std::optional<std::string> access_token;
  friend bool operator==(const GoogleOAuthCredential&, const GoogleOAuthCredential&) = default;
};

struct GoogleCodeAuthorization {
  std::string code;
  std::string verifier;
  std::string redirect_uri;
};

// Full addresses; Google's own unless the build names others.
struct GoogleEndpoints {
  std::string authorization;
  std::string token;
};

inline constexpr std::chrono::seconds kTokenExchangeTimeout{30};

core::Status validate_google_oauth_config(const GoogleOAuthConfig& config);

// The authorization endpoint with the request's eight query pairs appended.
std::string build_google_auth_url(std::string_view endpoint, std::string_view client_id,
                                  std::string_view redirect_uri, std::string_view state,
                                  std::string_view code_challenge);

// Opens the browser and waits for the authorization code; nullopt when cancelled.
core::Result<std::optional<GoogleCodeAuthorization>>
authorize_google_code(const SignInEnvironment& env, const GoogleOAuthConfig& config,
                      std::string_view authorization_endpoint,
                      std::shared_ptr<SignInBrowserReceipt> receipt);

core::Result<GoogleOAuthCredential> exchange_code_for_tokens(
    const GoogleOAuthConfig& config, const GoogleCodeAuthorization& authorization,
    std::string_view token_endpoint, std::chrono::milliseconds timeout = kTokenExchangeTimeout);

// One line from a failed token response's body.
std::string summarize_oauth_error(std::string_view body);

SignInAnswer<GoogleOAuthCredential> start_google_oauth(const SignInEnvironment& env,
                                                       const GoogleOAuthConfig& config,
                                                       const GoogleEndpoints& endpoints);

} // namespace zorlan::auth
