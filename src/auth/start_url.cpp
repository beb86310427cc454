/*
 * Checks a back-end start URL and adds the sign-in parameters to its query, using libcurl's URL
 * parser. append_start_query returns nullopt for every failure, without saying which.
 */
#include "auth/start_url.h"

#include <curl/curl.h>
#include <memory>

namespace zorlan::auth {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// libcurl allocates the text, so it is copied and then released with curl_free. A part the URL
// does not have also gives nullopt.
std::optional<std::string> get_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::string out(text);
  curl_free(text);
  return out;
}

// Matches the whole host, so a name that merely starts with "localhost" is refused.
bool is_loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

} // namespace

std::string_view strip_trailing_slashes(std::string_view url) {
  while (url.ends_with('/')) {
    url.remove_suffix(1);
  }
  return url;
}

std::optional<std::string> append_start_query(std::string_view url, core::FormFields pairs,
                                              bool allow_loopback_http) {
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto scheme = get_part(parsed.get(), CURLUPART_SCHEME);
  const auto host = get_part(parsed.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) {
    return std::nullopt;
  }
  // https is accepted for every host, plain http only for a loopback host and only when the caller
  // allows it.
  const bool allowed =
      *scheme == "https" || (*scheme == "http" && allow_loopback_http && is_loopback_host(*host));
  if (!allowed) {
    return std::nullopt;
  }
  // Setting the query replaces the old one, so an existing query is read first and kept: "a=1"
  // plus "b=2" becomes "a=1&b=2".
  std::string query = get_part(parsed.get(), CURLUPART_QUERY).value_or("");
  query += query.empty() ? "" : "&";
  query += core::form_urlencode(pairs);
  if (curl_url_set(parsed.get(), CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return get_part(parsed.get(), CURLUPART_URL);
}

} // namespace zorlan::auth
