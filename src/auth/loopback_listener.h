#pragma once

// The sign-in callback's transport: a TCP listener on 127.0.0.1 with a port the system picks,
// reading one HTTP request per connection and writing one response.

#include "core/clock.h"
#include "core/result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::auth {

inline constexpr std::chrono::seconds kCallbackDeadline{180};
// How often a wait looks at its deadline and cancel flag while nothing arrives.
inline constexpr std::chrono::milliseconds kPollInterval{80};
// A connection that sends nothing for this long has said all it will say.
inline constexpr std::chrono::seconds kReadTimeout{2};
// All the reading one connection gets, so that a client trickling bytes cannot hold the wait.
inline constexpr std::chrono::seconds kConnectionReadBudget{5};
inline constexpr std::size_t kMaxCallbackBytes = 131'072;
inline constexpr std::size_t kReadChunk = 4'096;

// Owns one file descriptor.
class Socket {
public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close();

private:
  int fd_ = -1;
};

struct LoopbackListener {
  Socket socket;
  std::uint16_t port = 0;
};

// Listens on 127.0.0.1 with a port of the system's choice; the error is the system's text.
core::Result<LoopbackListener> bind_loopback_listener();

// What a reading connection watches besides its own bytes: the wait's deadline and its cancel
// flag.
struct WaitControl {
  core::Clock& clock;
  core::MonotonicTime deadline;
  const std::atomic<bool>& cancelled;
};

struct CallbackRequest {
  std::string method; // empty when the request line has no first word
  std::string target; // empty when it has no second word
  friend bool operator==(const CallbackRequest&, const CallbackRequest&) = default;
};

enum class ReadEnd {
  Request,   // a request head arrived
  Nothing,   // nothing, or no complete head: drop the connection and go on
  Deadline,  // the wait's deadline passed while reading
  Cancelled, // the wait's cancel flag was set while reading
};

struct ReadOutcome {
  ReadEnd end = ReadEnd::Nothing;
  CallbackRequest request;
};

// Reads one request from an accepted connection, draining a declared body. An error text
// ends the wait.
core::Result<ReadOutcome> read_http_request(int connection, const WaitControl& control);

// The request line of `bytes`; nullopt without a complete head.
core::Result<std::optional<CallbackRequest>> parse_http_request(std::string_view bytes);

// The first valid Content-Length of a request head; 0 when none is valid.
std::uint64_t declared_body_length(std::string_view head);

// Sends a whole response with an HTML content type and "Connection: close".
core::Status write_http_response(int connection, std::uint16_t status, std::string_view reason,
                                 std::string_view body);

} // namespace zorlan::auth
