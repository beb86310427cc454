/*
 * Speaks just enough HTTP over plain sockets for tests to control the bytes on both sides. The
 * server runs one thread that accepts a connection, reads one request, records it, asks the
 * responder and sends the answer before it turns to the next. Connections meant to stay open are
 * parked until the destructor closes them. Requests are shared with the test under a mutex, while
 * the two flags are atomic.
 */
#include "support/loopback_http.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorlan::test {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Reads one request: the head, then as many body bytes as Content-Length says.
std::optional<RecordedRequest> read_request(int fd) {
  std::string received;
  char chunk[4096];
  std::size_t head_end = std::string::npos;
  std::size_t body_length = 0;
  for (;;) {
    // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes and a body of 20 are complete at
    // 124.
    if (head_end != std::string::npos && received.size() >= head_end + 4 + body_length) {
      break;
    }
    pollfd readable{fd, POLLIN, 0};
    // The five seconds apply to each wait for more bytes, not to the whole request.
    if (::poll(&readable, 1, 5000) <= 0) {
      return std::nullopt;
    }
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      return std::nullopt;
    }
    received.append(chunk, static_cast<std::size_t>(n));
    if (head_end == std::string::npos && (head_end = received.find("\r\n\r\n")) != received.npos) {
      const std::string head = received.substr(0, head_end);
      std::string lower = head;
      for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      // The leading line break ties the match to the start of a header line; with it the name and
      // colon are 17 characters, and stoul skips the space after them.
      if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
        body_length = std::stoul(head.substr(at + 17));
      }
    }
  }
  RecordedRequest request;
  request.head = received.substr(0, head_end);
  request.body = received.substr(head_end + 4, body_length);
  const std::string line = request.head.substr(0, request.head.find("\r\n"));
  const std::size_t space = line.find(' ');
  request.method = line.substr(0, space);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from 4: "/a".
  request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
  return request;
}

} // namespace

LoopbackConnection::LoopbackConnection(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot connect to 127.0.0.1:" << port << ": " << std::strerror(errno);
  }
}

LoopbackConnection::~LoopbackConnection() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool LoopbackConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test program.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string LoopbackConnection::read_to_end(std::chrono::milliseconds limit) {
  std::string out;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  char chunk[4096];
  for (;;) {
    // Recomputed on each pass, so a peer that trickles bytes cannot stretch the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        give_up - std::chrono::steady_clock::now());
    pollfd readable{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << "the peer neither answered nor closed in time";
      return out;
    }
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // An orderly close and a reset both end here, with what had arrived so far.
    if (n <= 0) {
      return out;
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

bool LoopbackConnection::has_answer_or_closed() {
  pollfd readable{fd_, POLLIN, 0};
  return ::poll(&readable, 1, 0) > 0;
}

void LoopbackConnection::reset() {
  // Lingering switched on with zero seconds makes close() send a reset.
  const linger abort_on_close{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  ::close(fd_);
  // Keeps the destructor from closing the descriptor a second time.
  fd_ = -1;
}

HttpReply parse_reply(const std::string& raw) {
  HttpReply reply;
  const std::size_t head_end = raw.find("\r\n\r\n");
  if (raw.size() < 12 || head_end == std::string::npos) {
    return reply;
  }
  // In "HTTP/1.1 200 OK" the status is the three characters from 9; the size check above
  // guarantees they exist.
  reply.status = std::stoi(raw.substr(9, 3));
  reply.head = raw.substr(0, head_end);
  reply.body = raw.substr(head_end + 4);
  return reply;
}

HttpReply http_get(std::uint16_t port, std::string_view target) {
  LoopbackConnection connection(port);
  connection.send(fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", target, port));
  return parse_reply(connection.read_to_end());
}

std::string raw_response(int status, std::string_view reason, std::string_view body,
                         std::string_view extra_headers) {
  // The extra headers sit directly before Content-Length, so each must end with its own "\r\n".
  return fmt::format("HTTP/1.1 {} {}\r\n{}Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                     status, reason, extra_headers, body.size(), body);
}

int listen_on_loopback(std::uint16_t& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system choose a free port, which getsockname then reads back.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (listener < 0 ||
      ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
    if (listener >= 0) {
      ::close(listener);
    }
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

LoopbackHttpServer::LoopbackHttpServer(Responder responder) : responder_(std::move(responder)) {
  listener_ = listen_on_loopback(port_);
  if (listener_ >= 0) {
    // Started only after the listener and port are set, as serve() uses the listener at once.
    thread_ = std::thread([this] { serve(); });
  }
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  if (thread_.joinable()) {
    // Joining comes before the closes below because serve() adds to `held_` without a lock and
    // still polls the listener.
    thread_.join();
  }
  for (int fd : held_) {
    ::close(fd);
  }
  if (listener_ >= 0) {
    ::close(listener_);
  }
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, path);
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    pollfd pending{listener_, POLLIN, 0};
    // The short timeout lets the loop notice `stopping_` when nobody connects.
    if (::poll(&pending, 1, 20) <= 0) {
      continue;
    }
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    auto request = read_request(fd);
    if (!request) {
      ::close(fd);
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer goes out, so a client that has its reply finds the request in
      // requests().
      requests_.push_back(*request);
    }
    if (auto response = responder_(*request)) {
      std::string_view rest = *response;
      while (!rest.empty()) {
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
          break;
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
      }
      if (keep_open_) {
        held_.push_back(fd);
      } else {
        ::close(fd);
      }
    } else {
      // No answer at all: the client sees an open, silent connection until the server is
      // destroyed.
      held_.push_back(fd);
    }
  }
}

} // namespace zorlan::test
