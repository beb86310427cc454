/*
 * Turns JSON values into the providers' sign-in configurations. Each public reader passes its
 * struct name and field names to read_required_strings, which returns the texts in the order the
 * names were given. The callers unpack them by position, so the name list and the bindings must
 * stay in the same order.
 */
#include "auth/oauth_config_reader.h"

#include "core/json_read.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace zorlan::auth {
namespace json = core::json;
namespace {

// Reads a record whose fields are all required strings.
template <std::size_t N>
std::array<std::string, N> read_required_strings(const json::Value& v, std::string_view struct_name,
                                                 const std::array<std::string_view, N>& fields) {
  std::array<std::string, N> values;
  // Tracks presence separately from the text, so a field given as an empty string is not reported
  // as missing.
  std::array<bool, N> seen{};
  json::read_record(v, struct_name, fields, [&](std::size_t field, const json::Value& value) {
    values[field] = json::read_string(value);
    seen[field] = true;
  });
  // Checked in the order of `fields`, so with several missing the first one listed is reported.
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i]) {
      json::fail(v, "missing field `" + std::string(fields[i]) + "`");
    }
  }
  return values;
}

std::string server_base_url(const json::Value& v, std::string_view struct_name) {
  auto [url] =
      read_required_strings<1>(v, struct_name, std::array<std::string_view, 1>{"serverBaseUrl"});
  // A structured binding is not moved implicitly on return, so without std::move the text would be
  // copied.
  return std::move(url);
}

} // namespace

GoogleOAuthConfig read_google_oauth_config(const json::Value& v) {
  auto [client_id, client_secret] = read_required_strings<2>(
      v, "GoogleOAuthConfig", std::array<std::string_view, 2>{"clientId", "clientSecret"});
  return GoogleOAuthConfig{std::move(client_id), std::move(client_secret)};
}

AppleOAuthConfig read_apple_oauth_config(const json::Value& v) {
  return AppleOAuthConfig{server_base_url(v, "AppleOAuthConfig")};
}

FacebookOAuthConfig read_facebook_oauth_config(const json::Value& v) {
  return FacebookOAuthConfig{server_base_url(v, "FacebookOAuthConfig")};
}

} // namespace zorlan::auth
