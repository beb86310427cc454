#pragma once

// A small blocking HTTP(S) client: one request at a time on the calling thread, certificates
// checked against the system's trust store, one total time-out per request, and redirects
// followed only when asked for.

#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorlan::core {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers; // of the final response, in the order received
  std::string body;

  // The first header of that name (ASCII case ignored), or nullopt.
  std::optional<std::string_view> header(std::string_view name) const;
  // The body as text: a byte-order mark decides the encoding, then the charset of the
  // Content-Type header, then UTF-8; bytes that do not decode become U+FFFD.
  std::string text() const;
};

struct HttpClientOptions {
  // Covers connecting, sending and reading the whole response.
  std::chrono::milliseconds timeout{30'000};
  bool follow_redirects = false;
};

using FormFields = std::span<const std::pair<std::string_view, std::string_view>>;

class HttpClient {
public:
  static Result<HttpClient> create(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  Result<HttpResponse> get(std::string_view url);
  // Sent with every later request; empty (the default) sends none.
  void set_user_agent(std::string user_agent);
  // Sends `fields` in order as an application/x-www-form-urlencoded body.
  Result<HttpResponse> post_form(std::string_view url, FormFields fields);
  // Sends `length` bytes read from `fd` (from its current offset) as the body, with `headers`,
  // so that a large body is never held in memory a second time. A header value with a line
  // break, or a body that ends early, fails the request.
  Result<HttpResponse> post_stream(std::string_view url, std::span<const HttpHeader> headers,
                                   int fd, std::uint64_t length);

private:
  struct Handle;
  struct Body;
  explicit HttpClient(std::unique_ptr<Handle> handle);
  Result<HttpResponse> perform(std::string_view url, const Body* body);

  std::unique_ptr<Handle> handle_;
};

// application/x-www-form-urlencoded: ASCII letters, digits, '*', '-', '.' and '_' stay, a
// space becomes '+', every other byte becomes %XX.
std::string form_urlencode(std::string_view text);
// "key=value" pairs joined with '&', each side encoded as above.
std::string form_urlencode(FormFields fields);

// The standard reason phrase of a status code ("Bad Request"); empty for codes without one.
std::string_view reason_phrase(int status);
// "400 Bad Request"; "799 <unknown status code>" for codes without a standard phrase.
std::string status_text(int status);

} // namespace zorlan::core
