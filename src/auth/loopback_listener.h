#pragma once

// The sign-in callback's transport: a TCP listener on 127.0.0.1 with a port the system picks,
// and one HTTP response per connection.

#include "core/result.h"

#include <cstdint>
#include <string_view>

namespace zorlan::auth {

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

// Sends a whole response with an HTML content type and "Connection: close". On a
// non-blocking connection a response the socket cannot take at once fails instead of waiting.
core::Status write_http_response(int connection, std::uint16_t status, std::string_view reason,
                                 std::string_view body);

} // namespace zorlan::auth
