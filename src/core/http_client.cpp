/*
 * Sends HTTP requests over a reused libcurl handle and decodes the answers. The public calls
 * describe a body, or none, and pass it to perform(), which resets the handle, sets the options
 * afresh, runs the transfer and returns status, headers and body. The callbacks write to and read
 * from locals of the calling functions, which therefore have to outlive the transfer. An error
 * status such as 404 is still a successful result; only a failed transfer is an error. Calls on
 * one client share its handle, so they must not run at the same time.
 */
#include "core/http_client.h"

#include "core/curl_perform.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fmt/format.h>
#include <iconv.h>
#include <mutex>
#include <unistd.h>

namespace zorlan::core {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// call_once makes clients created at the same time on several threads wait for a single
// initialization.
void ensure_curl_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Comparing the lengths first avoids making lower-cased copies of texts that cannot match.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lowercase(a) == ascii_lowercase(b);
}

// The charset parameter of a Content-Type value, without quotes; empty when there is none.
std::string charset_of(std::string_view content_type) {
  // The media type before the first semicolon is skipped. In "text/html; a=1; charset=utf-8", the
  // first round looks at "a=1" and the second returns "utf-8".
  std::size_t at = content_type.find(';');
  while (at != std::string_view::npos) {
    std::string_view parameter = content_type.substr(at + 1);
    const std::size_t next = parameter.find(';');
    // For the last parameter next is npos, and substr then takes all that remains.
    parameter = trim_white_space(parameter.substr(0, next));
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        equals_ignoring_ascii_case(trim_white_space(parameter.substr(0, equals)), "charset")) {
      std::string_view value = trim_white_space(parameter.substr(equals + 1));
      // The length test keeps a single quote character from counting as both the opening and the
      // closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
    // next counts from at + 1, so it is converted back to a position in content_type. In "a;b;c",
    // at = 1 and next = 1 give 3, the second semicolon.
    at = next == std::string_view::npos ? next : at + 1 + next;
  }
  return {};
}

// Converts `bytes` from `charset` to UTF-8, putting U+FFFD in place of what does not convert;
// nullopt when the charset is unknown.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset) {
  iconv_t converter = iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return std::nullopt;
  }
  const std::string lower = ascii_lowercase(charset);
  // The number of bytes to skip after a bad sequence. Two-byte encodings must move by two, or
  // every later character would be read from the wrong half; "utf-16le" gives 2 and "windows-1252"
  // gives 1.
  const std::size_t unit = lower.starts_with("utf-16") || lower.starts_with("ucs-2") ? 2 : 1;
  std::string out;
  std::array<char, 4096> buffer{};
  // iconv takes a pointer to non-const input, hence the copy.
  std::string input(bytes);
  char* in = input.data();
  std::size_t in_left = input.size();
  while (in_left > 0) {
    char* write = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t rc = iconv(converter, &in, &in_left, &write, &out_left);
    // iconv moves its pointers and counts even when it stops early, so whatever was converted
    // before the stop is kept, whatever the result was.
    out.append(buffer.data(), buffer.size() - out_left);
    // E2BIG means only that the buffer is full; the next round goes on from the same input
    // position with an empty buffer.
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) {
      continue;
    }
    out.append(kReplacement);
    if (errno == EINVAL) {
      break; // an incomplete sequence at the end
    }
    // A sequence that is invalid or has no conversion: one unit is passed over and conversion
    // resumes, and min keeps the step within the input.
    const std::size_t skip = std::min(unit, in_left);
    in += skip;
    in_left -= skip;
  }
  iconv_close(converter);
  return out;
}

// A byte order mark outranks the declared charset and is left out of the text. Without one, the
// charset parameter decides.
std::string decode_text(std::string_view bytes, std::string_view content_type) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return utf8_lossy(bytes.substr(3));
  }
  if (bytes.starts_with("\xFF\xFE")) {
    return convert_to_utf8(bytes.substr(2), "UTF-16LE").value_or(std::string());
  }
  if (bytes.starts_with("\xFE\xFF")) {
    return convert_to_utf8(bytes.substr(2), "UTF-16BE").value_or(std::string());
  }
  const std::string charset = charset_of(content_type);
  const std::string lower = ascii_lowercase(charset);
  // UTF-8, a missing charset and one that iconv does not know all end at utf8_lossy below.
  if (!charset.empty() && lower != "utf-8" && lower != "utf8") {
    if (auto converted = convert_to_utf8(bytes, charset)) {
      return *converted;
    }
  }
  return utf8_lossy(bytes);
}

// libcurl treats any count other than the one it delivered as a write error and ends the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Keeps the headers of the last response only: a status line starts a new set (interim
// 100 answers and followed redirects each bring their own).
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* target) {
  auto& headers = *static_cast<std::vector<HttpHeader>*>(target);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    headers.clear();
    return size * count;
  }
  const std::size_t colon = line.find(':');
  // The blank line that ends the headers has no colon and is dropped. Splitting at the first colon
  // keeps later ones in the value: "Host: a:80" gives "a:80".
  if (colon != std::string_view::npos) {
    headers.push_back({std::string(trim_white_space(line.substr(0, colon))),
                       std::string(trim_white_space(line.substr(colon + 1)))});
  }
  return size * count;
}

// A streamed body: read from a descriptor, exactly `left` bytes more.
struct FdSource {
  int fd = -1;
  std::uint64_t left = 0;
  int error = 0; // errno of a failed read, or EIO when the descriptor ended early
};

std::size_t read_from_fd(char* buffer, std::size_t size, std::size_t count, void* target) {
  auto& source = *static_cast<FdSource*>(target);
  // Never asks for more than the announced length, even if the file is longer. With 100 bytes left
  // and room for 64, the reads ask for 64 and then 36. The minimum is taken in 64 bits, so a large
  // remainder is not cut off first.
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(size * count, source.left));
  // Returning 0 tells libcurl that the body is complete.
  if (wanted == 0) {
    return 0;
  }
  for (;;) {
    const ssize_t got = ::read(source.fd, buffer, wanted);
    if (got > 0) {
      source.left -= static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // Reaching the end here means the file is shorter than announced. The transfer is aborted, and
    // post_stream reports the stored error.
    source.error = got == 0 ? EIO : errno;
    return CURL_READFUNC_ABORT;
  }
}

// A line break inside a header would end it and let the rest pass as another header.
bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

// Holds only borrowed pointers: the post functions own the form, headers and source until
// perform() returns. If both form and source were set, the form would be used.
struct HttpClient::Body {
  // A form body, sent from memory.
  const std::string* form = nullptr;
  // Or a streamed one, with its own headers.
  std::span<const HttpHeader> headers;
  FdSource* source = nullptr;
};

struct HttpClient::Handle {
  CURL* curl = nullptr;
  HttpClientOptions options;
  std::string user_agent;
  // curl is null when curl_easy_init failed in create(), which still destroys the Handle.
  ~Handle() {
    if (curl != nullptr) {
      curl_easy_cleanup(curl);
    }
  }
};

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defined here because unique_ptr needs the complete Handle type to delete it. A client that was
// moved from has no handle, and a request on it would dereference null.
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Result<HttpClient> HttpClient::create(HttpClientOptions options) {
  ensure_curl_global_init();
  auto handle = std::make_unique<Handle>();
  handle->curl = curl_easy_init();
  if (handle->curl == nullptr) {
    return err("libcurl could not create a transfer handle");
  }
  handle->options = options;
  return HttpClient(std::move(handle));
}

// Kept outside the curl handle, so it outlives the reset in perform() and applies to each later
// request.
void HttpClient::set_user_agent(std::string user_agent) {
  handle_->user_agent = std::move(user_agent);
}

Result<HttpResponse> HttpClient::get(std::string_view url) {
  return perform(url, nullptr);
}

Result<HttpResponse> HttpClient::post_form(std::string_view url, FormFields fields) {
  // libcurl does not copy CURLOPT_POSTFIELDS, so this string has to live until perform() returns.
  const std::string form = form_urlencode(fields);
  Body body;
  body.form = &form;
  return perform(url, &body);
}

// Sends exactly `length` bytes from the descriptor's current position and leaves it open for the
// caller.
Result<HttpResponse> HttpClient::post_stream(std::string_view url,
                                             std::span<const HttpHeader> headers, int fd,
                                             std::uint64_t length) {
  // Checked before anything is sent, so a bad header fails without touching the network or the
  // descriptor.
  for (const HttpHeader& h : headers) {
    if (has_line_break(h.name) || has_line_break(h.value) || h.name.empty()) {
      return err(fmt::format("invalid value for the header {}", h.name));
    }
  }
  FdSource source{fd, length};
  Body body;
  body.headers = headers;
  body.source = &source;
  auto response = perform(url, &body);
  // A failed read is the real cause; libcurl itself could only say that the callback aborted.
  if (!response && source.error != 0) {
    return err(fmt::format("reading the body: {}", std::strerror(source.error)));
  }
  return response;
}

Result<HttpResponse> HttpClient::perform(std::string_view url, const Body* body) {
  CURL* curl = handle_->curl;
  // Without this, options of the previous request would carry over, and a GET after a POST would
  // still carry the old body settings. The reset keeps live connections and the DNS cache, so
  // connections can be reused.
  curl_easy_reset(curl);
  HttpResponse response;
  std::array<char, CURL_ERROR_SIZE> error{};
  const std::string url_text(url);
  const bool follow = handle_->options.follow_redirects;

  curl_easy_setopt(curl, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error.data());
  // Worker threads must not receive the signal libcurl would use for name-lookup time-outs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Set for the first address and for redirects alike, so that a server cannot lead the client to
  // another scheme such as file.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  // An eleventh redirect fails the transfer instead of following a loop without end.
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Limits the whole transfer, body included, not just the connecting; libcurl takes 0 as no
  // limit.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(handle_->options.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
  if (!handle_->user_agent.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERAGENT, handle_->user_agent.c_str());
  }

  // libcurl uses the list without copying it, so it is freed only after the transfer. It stays
  // null for a GET, which curl_slist_free_all accepts.
  curl_slist* headers = nullptr;
  if (body != nullptr && body->form != nullptr) {
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    // No "Expect: 100-continue" round trip before the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The size is given explicitly, so libcurl need not measure the string; CURLOPT_POSTFIELDS
    // also turns the request into a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->form->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->form->c_str());
  } else if (body != nullptr && body->source != nullptr) {
    for (const HttpHeader& h : body->headers) {
      // curl_slist_append copies the text, so the temporary string may go at the end of the
      // statement.
      headers = curl_slist_append(headers, fmt::format("{}: {}", h.name, h.value).c_str());
    }
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // With POST set and no POSTFIELDS, libcurl fetches the body through the read callback.
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_from_fd);
    curl_easy_setopt(curl, CURLOPT_READDATA, body->source);
    // Nothing has been read yet, so left is still the full length. Knowing it lets libcurl
    // announce the size up front, and read_from_fd supplies no more than that.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body->source->left));
  }

  const CURLcode code = perform_cancellable(curl);
  curl_slist_free_all(headers);
  if (code != CURLE_OK) {
    // libcurl does not fill the buffer for every failure, so the general text for the code stands
    // in when it is empty.
    return err(error[0] != '\0' ? std::string(error.data()) : curl_easy_strerror(code));
  }
  // libcurl writes a long through this pointer, so it cannot be given the int field directly.
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

// HTTP header names ignore case. The first match wins when a name is repeated, and the view points
// into this response, so it must not outlive it or a change to its headers.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (equals_ignoring_ascii_case(h.name, name)) {
      return std::string_view(h.value);
    }
  }
  return std::nullopt;
}

std::string HttpResponse::text() const {
  // Without the header an empty type is passed on, and the body is read as UTF-8 unless it opens
  // with another byte order mark.
  return decode_text(body, header("Content-Type").value_or(""));
}

// Works byte by byte, so a UTF-8 character becomes several escapes: "a b&é" gives "a+b%26%C3%A9".
std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // char may be signed; without the conversion, a byte above 0x7F could give a negative index
    // into kHex.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
                      byte == '_';
    if (keep) {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // The high four bits come first: 0xE9 gives index 14, 'E', and then index 9, '9'.
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string form_urlencode(FormFields fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    // After one field the text holds at least "=", so the separator is right even for an empty
    // key. The fields a=1 and b="x y" give "a=1&b=x+y".
    if (!out.empty()) {
      out.push_back('&');
    }
    out += form_urlencode(key);
    out.push_back('=');
    out += form_urlencode(value);
  }
  return out;
}

std::string_view reason_phrase(int status) {
  // The registered phrases, as HTTP libraries print them.
  constexpr std::pair<int, std::string_view> kReasonPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };

  for (const auto& [code, phrase] : kReasonPhrases) {
    if (code == status) {
      return phrase;
    }
  }
  // An unlisted code such as 299 gives an empty view, which status_text replaces with a
  // placeholder.
  return {};
}

// 404 gives "404 Not Found" and 299 gives "299 <unknown status code>".
std::string status_text(int status) {
  const std::string_view phrase = reason_phrase(status);
  return fmt::format("{} {}", status, phrase.empty() ? "<unknown status code>" : phrase);
}

} // namespace zorlan::core
