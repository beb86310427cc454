/*
 * Runs a streamed GET through libcurl, following redirects in its own loop rather than curl's. For
 * each hop, fetch has refuse_update_url judge the current address, then sets up a fresh Exchange
 * that on_header and on_body receive while core::perform_cancellable runs. At the blank line that
 * ends a head, on_header decides whether to follow a redirect or pass the head to the receiver,
 * and on_body forwards bytes only after a head was passed on. The flags left in the Exchange then
 * tell fetch whether to stop, fail, take another hop or finish.
 */
#include "updates/update_transfer.h"

#include "core/curl_perform.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace zorlan::updates {
namespace {

// Both entry points call this first; concurrent first callers wait on the once flag until the
// single initialisation has finished.
void ensure_curl_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Copies the part so that curl's allocation can be freed here. A part missing from the URL is an
// error code to curl and nullopt to the caller, which is how refuse_update_url tests for presence.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) {
    return std::nullopt;
  }
  std::string out(text);
  curl_free(text);
  return out;
}

// Compares whole strings, so the caller lowercases the host first. The IPv6 form keeps its
// brackets because curl returns it that way.
bool is_loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

// 300 and 304 are left out, so they go to the receiver like any other answer.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one perform of libcurl hands us, for the current response of a redirect chain.
struct Exchange {
  const TransferReceiver* receiver = nullptr;
  CURL* curl = nullptr;
  // False when max_redirects is zero or less; a 3xx answer then goes to the receiver instead of
  // being followed.
  bool follow_redirects = false;
  TransferHead head;
  // Opens the way for on_body; fetch also reads it to see whether the receiver was given a head at
  // all.
  bool head_done = false;
  bool redirecting = false;
  bool stopped = false; // the receiver ended the transfer
};

// Curl calls this once per header line, with data that is not null-terminated. Returning anything
// but the full length makes curl abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* target) {
  auto& exchange = *static_cast<Exchange*>(target);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  // One perform can bring several heads, such as a 100 Continue before the real answer, so each
  // status line drops what the previous head left behind.
  if (line.starts_with("HTTP/")) {
    exchange.head = {};
    exchange.head_done = false;
    exchange.redirecting = false;
    return length;
  }
  if (!line.empty()) {
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
      }
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
      }
      exchange.head.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return length;
  }
  // The blank line: the head of this response is complete.
  long status = 0;
  curl_easy_getinfo(exchange.curl, CURLINFO_RESPONSE_CODE, &status);
  // An interim answer is not reported; the status line of the next head clears its headers.
  if (status >= 100 && status < 200) {
    return length;
  }
  exchange.head.status = static_cast<int>(status);
  // A redirect status without a Location header cannot be followed, so it falls through and is
  // given to the receiver.
  if (exchange.follow_redirects && is_redirect(status) && exchange.head.header("Location")) {
    exchange.redirecting = true;
    return length;
  }
  exchange.head_done = true;
  if (!exchange.receiver->on_head(exchange.head)) {
    // Returning 0 makes curl report a write error; this flag lets fetch tell the receiver's choice
    // from a real failure.
    exchange.stopped = true;
    return 0;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto& exchange = *static_cast<Exchange*>(target);
  const std::size_t length = size * count;
  // The body of a redirect is counted as consumed but thrown away, so curl finishes the hop
  // normally.
  if (exchange.redirecting || !exchange.head_done) {
    return length;
  }
  if (!exchange.receiver->on_chunk(std::string_view(data, length))) {
    exchange.stopped = true;
    return 0;
  }
  return length;
}

TransferFailure failure_of(CURLcode code, const std::array<char, CURL_ERROR_SIZE>& buffer) {
  switch (code) {
  // The connect, stall and total limits set in fetch all come back as this one code.
  case CURLE_OPERATION_TIMEDOUT:
    return {TransferFailureKind::TimedOut, "Operation timed out"};
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_CONNECT:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
  case CURLE_GOT_NOTHING:
  case CURLE_BAD_CONTENT_ENCODING:
  case CURLE_HTTP2:
  case CURLE_HTTP2_STREAM:
  case CURLE_WEIRD_SERVER_REPLY:
    return {TransferFailureKind::Network, "Network request failed"};
  default:
    // The buffer starts zero-filled for each hop, so a non-zero first byte means curl wrote a more
    // precise message than its generic text.
    return {TransferFailureKind::Other,
            buffer[0] != '\0' ? std::string(buffer.data()) : curl_easy_strerror(code)};
  }
}

} // namespace

// Names match without regard to ASCII case and the first match wins. The returned view points into
// this head's own storage, so it must not outlive the head or a change to its headers.
std::optional<std::string_view> TransferHead::header(std::string_view name) const {
  for (const core::HttpHeader& h : headers) {
    if (core::ascii_lowercase(h.name) == core::ascii_lowercase(name)) {
      return std::string_view(h.value);
    }
  }
  return std::nullopt;
}

std::optional<std::string> refuse_update_url(const TransferOptions& options,
                                             std::string_view url) {
  ensure_curl_global_init();
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  const std::string text(url);
  // Curl reads the address as a C string and would judge only the part before an embedded NUL, so
  // such text is refused outright. With no flags set, curl also rejects an address that has no
  // scheme.
  if (!parsed || text.find('\0') != std::string::npos ||
      curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return "Invalid updater URL";
  }
  const auto scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  const auto host = url_part(parsed.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) {
    return "Invalid updater URL";
  }
  // The refusal is a fixed text that does not repeat the address, so a password in it is not
  // carried into the error.
  if (url_part(parsed.get(), CURLUPART_USER) || url_part(parsed.get(), CURLUPART_PASSWORD) ||
      url_part(parsed.get(), CURLUPART_OPTIONS)) {
    return "Updater URL must not hold credentials";
  }
  const std::string lower_scheme = core::ascii_lowercase(*scheme);
  if (lower_scheme == "https" ||
      (lower_scheme == "http" && options.allow_loopback_http &&
       is_loopback_host(core::ascii_lowercase(*host)))) {
    return std::nullopt;
  }
  return "Updater URL must use https";
}

core::Result<void, TransferFailure> fetch(const TransferOptions& options, std::string_view url,
                                          const std::vector<core::HttpHeader>& headers,
                                          const TransferReceiver& receiver) {
  ensure_curl_global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    return core::err_with(
        TransferFailure{TransferFailureKind::Other, "libcurl could not create a transfer"});
  }
  // Curl keeps only a pointer to this list, so it is declared outside the loop and serves each
  // hop.
  std::unique_ptr<curl_slist, ListDeleter> header_list;
  for (const core::HttpHeader& h : headers) {
    const std::string line = h.name + ": " + h.value;
    // On failure curl leaves the old list untouched, and header_list still owns and frees it.
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) {
      return core::err_with(
          TransferFailure{TransferFailureKind::Other, "request headers could not be built"});
    }
    (void)header_list.release();
    // For a non-empty list, grown is the same head pointer as before. Without the release above,
    // reset would free the list it had just taken over.
    header_list.reset(grown);
  }
  // Curl takes whole seconds here and treats 0 as no limit, so the value is rounded up and kept at
  // 1 or more: 1500 ms gives 2, and 0 ms gives 1.
  const auto stall_seconds = std::max<long>(
      1, static_cast<long>((options.stall_timeout.count() + 999) / 1000));
  std::string current(url);
  bool was_https = false;
  for (int redirects = 0;; ++redirects) {
    if (auto refused = refuse_update_url(options, current)) {
      return core::err_with(TransferFailure{TransferFailureKind::Other, *refused});
    }
    const bool is_https = core::ascii_lowercase(current.substr(0, 6)) == "https:";
    if (was_https && !is_https) {
      return core::err_with(
          TransferFailure{TransferFailureKind::Other, "Updater redirect must use https"});
    }
    was_https = is_https;
    std::array<char, CURL_ERROR_SIZE> error{};
    Exchange exchange;
    exchange.receiver = &receiver;
    exchange.curl = curl.get();
    exchange.follow_redirects = options.max_redirects > 0;
    CURL* handle = curl.get();
    // Clears the options but keeps open connections for reuse, so each option has to be set again
    // for the new hop.
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, current.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error.data());
    // Keeps libcurl from using signals for its timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // If curl followed redirects itself, it would contact the target before refuse_update_url had
    // seen it.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    // Together with the next option: a transfer averaging below 1 byte per second for
    // stall_seconds is ended as timed out.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    // The "*" matches every host and so switches off environment proxies too; it takes precedence
    // over options.proxy. With neither set, curl looks at the environment.
    if (options.no_proxy) {
      curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    } else if (options.proxy) {
      curl_easy_setopt(handle, CURLOPT_PROXY, options.proxy->c_str());
    }
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);

    const CURLcode code = core::perform_cancellable(handle);
    // Must come before the check of code, which holds a write error when a callback returned 0.
    if (exchange.stopped) {
      return {};
    }
    // A body shorter than its Content-Length ends like a whole one: the receiver, who knows
    // the total, tells an incomplete download from a complete one.
    if (code != CURLE_OK && !(code == CURLE_PARTIAL_FILE && exchange.head_done)) {
      return core::err_with(failure_of(code, error));
    }
    if (exchange.redirecting) {
      // With a limit of 5, redirects runs from 0 to 5: five redirects are followed, and a sixth
      // one fails here.
      if (redirects >= options.max_redirects) {
        return core::err_with(
            TransferFailure{TransferFailureKind::Other, "Too many updater redirects"});
      }
      char* location = nullptr;
      curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
      if (location == nullptr) {
        return core::err_with(
            TransferFailure{TransferFailureKind::Other, "Invalid updater redirect"});
      }
      current = location;
      continue;
    }
    // The receiver was given no head, so reporting success would pass off a missing answer as an
    // empty one.
    if (!exchange.head_done) {
      return core::err_with(TransferFailure{TransferFailureKind::Network, "Network request failed"});
    }
    return {};
  }
}

// For the two fixed kinds failure.text is ignored, so the wording stays the same whatever text the
// failure carries.
std::string network_error(const TransferFailure& failure) {
  switch (failure.kind) {
  case TransferFailureKind::TimedOut:
    return "Operation timed out";
  case TransferFailureKind::Network:
    return "Network request failed";
  case TransferFailureKind::Other:
    break;
  }
  return failure.text;
}

} // namespace zorlan::updates
