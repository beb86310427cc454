/*
 * Takes a Google sign-in from the configuration check to the tokens. start_google_oauth checks the
 * configuration, has authorize_google_code open the browser and wait for the code, then trades
 * that code for tokens in exchange_code_for_tokens. GoogleCodeAuthorization carries the code, the
 * PKCE verifier and the redirect address from the browser step to the exchange, because all three
 * must belong to the same attempt. An empty optional means cancelled and travels up unchanged,
 * while errors travel up as text.
 */
#include "auth/google_sign_in.h"

#include "core/http_client.h"
#include "core/json_read.h"
#include "core/text.h"

#include <array>
#include <fmt/format.h>
#include <utility>
#include <vector>

namespace zorlan::auth {
namespace json = core::json;
namespace {

// Must agree with kGoogleCallback's `callback_path`. This one goes into the redirect address and
// that one is compared with the incoming request, so if they differed, the browser's return would
// get a 404 and the wait would run on to its deadline.
constexpr std::string_view kCallbackPath = "/oauth/google/callback";

// Optional string fields of a JSON object; absent and null both count as missing.
template <std::size_t N>
std::array<std::optional<std::string>, N>
read_optional_strings(const json::Value& v, std::string_view struct_name,
                      const std::array<std::string_view, N>& fields) {
  // The slots start empty and are filled by the field's index, so a field that never appears stays
  // nullopt. Callers unpack the array by position, in the order of `fields`.
  std::array<std::optional<std::string>, N> values;
  json::read_record(v, struct_name, fields, [&](std::size_t field, const json::Value& value) {
    values[field] = json::read_optional_string(value);
  });
  return values;
}

std::string append_query(std::string_view endpoint, std::string_view query) {
  const char separator = endpoint.find('?') == std::string_view::npos ? '?' : '&';
  return fmt::format("{}{}{}", endpoint, separator, query);
}

} // namespace

core::Status validate_google_oauth_config(const GoogleOAuthConfig& config) {
  // Names are collected rather than returned at the first gap, so one message lists both: "Missing
  // VITE_GOOGLE_OAUTH_CLIENT_ID, VITE_GOOGLE_OAUTH_CLIENT_SECRET." A value of white space alone
  // counts as missing.
  std::vector<std::string_view> missing;
  if (core::trim_white_space(config.client_id).empty()) {
    missing.emplace_back("VITE_GOOGLE_OAUTH_CLIENT_ID");
  }
  if (core::trim_white_space(config.client_secret).empty()) {
    missing.emplace_back("VITE_GOOGLE_OAUTH_CLIENT_SECRET");
  }
  if (!missing.empty()) {
    return core::err(
        fmt::format("Google OAuth is not configured. Missing {}.", fmt::join(missing, ", ")));
  }
  return {};
}

std::string build_google_auth_url(std::string_view endpoint, std::string_view client_id,
                                  std::string_view redirect_uri, std::string_view state,
                                  std::string_view code_challenge) {
  // Only the challenge appears in this address, which the browser sees; the verifier it was
  // derived from is first sent with the token request.
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"client_id", client_id},
      {"redirect_uri", redirect_uri},
      {"response_type", "code"},
      {"scope", "openid email profile"},
      {"code_challenge", code_challenge},
      {"code_challenge_method", "S256"},
      {"state", state},
      {"prompt", "select_account"},
  };
  return append_query(endpoint, core::form_urlencode(pairs));
}

core::Result<std::optional<GoogleCodeAuthorization>>
authorize_google_code(const SignInEnvironment& env, const GoogleOAuthConfig& config,
                      std::string_view authorization_endpoint,
                      std::shared_ptr<SignInBrowserReceipt> receipt) {
  // One pair serves the whole attempt: the challenge goes out in the browser address and the
  // verifier is returned with the code. A pair made anew for the exchange would not match.
  const PkcePair pkce = generate_pkce_pair();
  std::string redirect_uri;
  const BrowserUrl browser_url = [&](std::uint16_t port, const std::string& state) {
    redirect_uri = fmt::format("http://127.0.0.1:{}{}", port, kCallbackPath);
    return core::Result<std::string>(build_google_auth_url(authorization_endpoint, config.client_id,
                                                           redirect_uri, state, pkce.challenge));
  };
  auto callback = run_browser_sign_in<GoogleOAuthCallback>(
      env, kGoogleCallback, "Failed while waiting for the Google sign-in callback: {}", browser_url,
      wait_for_google_oauth_callback, std::move(receipt));
  if (!callback) {
    return core::err(std::move(callback).error());
  }
  // Cancelled: there is no code to hand on, and this is not reported as an error.
  if (!callback->has_value()) {
    return std::optional<GoogleCodeAuthorization>();
  }
  return std::optional(
      GoogleCodeAuthorization{std::move((*callback)->code), pkce.verifier, redirect_uri});
}

core::Result<GoogleOAuthCredential>
exchange_code_for_tokens(const GoogleOAuthConfig& config,
                         const GoogleCodeAuthorization& authorization,
                         std::string_view token_endpoint, std::chrono::milliseconds timeout) {
  // Redirects are not followed, so the form with the client secret, code and verifier is not sent
  // on to another address. A 302 therefore arrives as the response itself and fails the status
  // check below.
  auto client = core::HttpClient::create({.timeout = timeout, .follow_redirects = false});
  if (!client) {
    return core::err(fmt::format("Failed to initialize the HTTP client: {}", client.error()));
  }
  // The server hashes `code_verifier` with SHA-256 and compares it with the challenge from the
  // browser step, which binds the code to this attempt.
  const std::pair<std::string_view, std::string_view> form[] = {
      {"code", authorization.code},
      {"client_id", config.client_id},
      {"client_secret", config.client_secret},
      {"redirect_uri", authorization.redirect_uri},
      {"grant_type", "authorization_code"},
      {"code_verifier", authorization.verifier},
  };
  auto response = client->post_form(token_endpoint, form);
  if (!response) {
    return core::err(fmt::format("Google token exchange request failed: {}", response.error()));
  }
  if (response->status < 200 || response->status > 299) {
    // Only the two error fields of the body are quoted, each cut to length, not the body as a
    // whole.
    return core::err(fmt::format("Google token exchange failed ({}): {}",
                                 core::status_text(response->status),
                                 summarize_oauth_error(response->text())));
  }
  // The order here must match the structured binding below; swapping two names would put one token
  // in another's place without a compile error.
  constexpr std::array<std::string_view, 3> kFields{"id_token", "access_token", "refresh_token"};
  auto tokens = json::read_document<std::array<std::optional<std::string>, 3>>(
      response->body, [&](const json::Value& v) {
        return read_optional_strings(v, "GoogleTokenResponse", kFields);
      });
  if (!tokens) {
    return core::err(
        fmt::format("Failed to parse the Google token response: {}", tokens.error().to_string()));
  }
  auto& [id_token, access_token, refresh_token] = *tokens;
  // The id_token is the one field the sign-in cannot do without. A missing access_token is passed
  // on as nullopt.
  if (!id_token) {
    return core::err("Google token exchange did not return an id_token.");
  }
  // The refresh token is read to check the answer's form and then dropped: nothing is kept.
  return GoogleOAuthCredential{std::move(*id_token), std::move(access_token)};
}

// Has a text for every body, so the caller can put it straight into its message: a body that
// cannot be read and one without either field each get a fixed placeholder.
std::string summarize_oauth_error(std::string_view body) {
  constexpr std::array<std::string_view, 2> kFields{"error", "error_description"};
  auto fields = json::read_document<std::array<std::optional<std::string>, 2>>(
      body, [&](const json::Value& v) { return read_optional_strings(v, "OAuthError", kFields); });
  if (!fields) {
    return "<unparseable response>";
  }
  const auto& [error, description] = *fields;
  auto cut = [](const std::string& text) {
    return std::string(cut_to_chars(text, kMaxProviderErrorChars));
  };
  // Each part is cut on its own, so a long `error` cannot push out the description. With both at
  // their limit the result has 300 + 2 + 300 = 602 characters.
  if (error && description) {
    return fmt::format("{}: {}", cut(*error), cut(*description));
  }
  if (error || description) {
    return cut(error ? *error : *description);
  }
  return "<no error fields>";
}

SignInAnswer<GoogleOAuthCredential> start_google_oauth(const SignInEnvironment& env,
                                                       const GoogleOAuthConfig& config,
                                                       const GoogleEndpoints& endpoints) {
  // Created outside `inner` and shared with the browser step, so what the wait recorded is still
  // there for to_answer on every outcome: success, cancellation or error.
  const auto receipt = std::make_shared<SignInBrowserReceipt>();
  auto inner = [&]() -> core::Result<std::optional<GoogleOAuthCredential>> {
    // Checked before the browser opens, so a build without its settings fails at once rather than
    // after the user has chosen an account.
    if (auto valid = validate_google_oauth_config(config); !valid) {
      return core::err(valid.error());
    }
    auto authorization = authorize_google_code(env, config, endpoints.authorization, receipt);
    if (!authorization) {
      return core::err(std::move(authorization).error());
    }
    if (!authorization->has_value()) {
      return std::optional<GoogleOAuthCredential>();
    }
    auto credential = exchange_code_for_tokens(config, **authorization, endpoints.token);
    if (!credential) {
      return core::err(std::move(credential).error());
    }
    return std::optional(std::move(*credential));
  };
  return to_answer(inner(), *receipt);
}

} // namespace zorlan::auth
