#pragma once

// One sign-in callback request as it arrives on a connection: the request line of its head,
// the declared body that is read only to drain it, and the limits that keep a hostile client
// from making the listener buffer without end.

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::auth {

// The bytes before the blank line that ends the head; a browser's callback needs far fewer.
inline constexpr std::size_t kMaxHeadBytes = 8'192;
// Head, blank line and declared body together.
inline constexpr std::size_t kMaxCallbackBytes = 131'072;

struct CallbackRequest {
  std::string method; // empty when the request line has no first word
  std::string target; // empty when it has no second word
  friend bool operator==(const CallbackRequest&, const CallbackRequest&) = default;
};

// The request line of `bytes`; nullopt without a complete head.
core::Result<std::optional<CallbackRequest>> parse_http_request(std::string_view bytes);

// The first valid Content-Length of a request head; 0 when none is valid.
std::uint64_t declared_body_length(std::string_view head);

// Collects one request's bytes as they arrive. Body bytes are counted, not kept.
class RequestReader {
public:
  enum class State {
    Reading,      // more bytes are expected
    Complete,     // the head and the whole declared body arrived
    HeadTooLarge, // the head passed kMaxHeadBytes
    BodyTooLarge, // the declared body would pass kMaxCallbackBytes
  };

  State add(std::string_view bytes);
  State state() const { return state_; }
  bool received_any() const { return received_any_; }
  // The first line (the request line) arrived whole.
  bool has_request_line() const {
    return head_complete_ || head_.find('\n') != std::string::npos;
  }
  // What arrived so far, read as a request (a complete head is enough).
  core::Result<std::optional<CallbackRequest>> request() const;

private:
  std::string head_; // up to and including the blank line once it arrived
  bool head_complete_ = false;
  bool received_any_ = false;
  std::uint64_t body_left_ = 0;
  State state_ = State::Reading;
};

} // namespace zorlan::auth
