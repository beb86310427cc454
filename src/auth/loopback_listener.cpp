/*
 * Opens the loopback TCP socket that the browser is sent back to, and writes the page that answers
 * it. Socket closes its descriptor on destruction, so each early error return in
 * bind_loopback_listener releases it. write_http_response works on a plain descriptor that it
 * neither owns nor closes; the caller does that.
 */
#include "auth/loopback_listener.h"

#include "core/files.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fmt/format.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace zorlan::auth {
namespace {

// Reads errno, so call it directly after the failed system call, before another call can overwrite
// it.
std::string last_error() {
  return core::os_error_text(errno);
}

} // namespace

Socket::~Socket() {
  close();
}

// Leaves -1 behind, so the moved-from object's destructor does not close the descriptor now owned
// here.
Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// Closes the descriptor held so far before taking the new one; without the self check, a self-move
// would close the socket it should keep.
Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Socket::close() {
  // Resetting to -1 makes a second close() do nothing, rather than close an unrelated descriptor
  // that has since been given the same number.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

core::Result<LoopbackListener> bind_loopback_listener() {
  // SOCK_CLOEXEC keeps the listener from being inherited by programs this process starts.
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.is_open()) {
    return core::err(last_error());
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.fd(), SOMAXCONN) != 0) {
    return core::err(last_error());
  }
  socklen_t length = sizeof address;
  // Port 0 let the system choose at bind time, so the real port has to be read back, in network
  // byte order.
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return core::err(last_error());
  }
  return LoopbackListener{std::move(socket), ntohs(address.sin_port)};
}

core::Status write_http_response(int connection, std::uint16_t status, std::string_view reason,
                                 std::string_view body) {
  std::string response = fmt::format("HTTP/1.1 {} {}\r\n"
                                     "Content-Type: text/html; charset=utf-8\r\n"
                                     "Content-Length: {}\r\n"
                                     // The page is for this moment only, and the callback's
                                     // query must not travel on to any page it links.
                                     "Cache-Control: no-store\r\n"
                                     "Referrer-Policy: no-referrer\r\n"
                                     "Connection: close\r\n\r\n",
                                     status, reason, body.size());
  response.append(body);
  std::string_view rest = response;
  while (!rest.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that could end the process.
    const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    // A zero result counts as failure too, since retrying it could loop forever.
    if (sent <= 0) {
      const std::string error = sent == 0 ? "the connection accepted no bytes" : last_error();
      return core::err(fmt::format("Failed to write the sign-in callback response: {}", error));
    }
    // send may take only part of the data, so the loop goes on with what is left.
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

} // namespace zorlan::auth
