/*
 * Serves its connections from one thread that waits at most one interval for a new client, answers
 * it at once, and otherwise sends one byte to each connection it has kept. The constructor starts
 * the thread only when it has a listening socket. wait_for_requests follows the count of answered
 * heads under the mutex, while stop sets the flag, joins the thread and only then closes the
 * sockets.
 */
#include "support/trickling_http.h"

#include "support/loopback_http.h"

#include <arpa/inet.h>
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

// At one byte per 100 ms, 1048576 bytes take about 29 hours, so the body does not end within a
// test.
constexpr std::string_view kHead = "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n"
                                   "Connection: close\r\n\r\n";

// Reads the request head (the test's client sends it at once); false if the peer went away.
bool read_head(int fd) {
  std::string head;
  char chunk[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 5'000) <= 0) {
      return false;
    }
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      return false;
    }
    head.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed connection into an error result instead of a SIGPIPE that would
    // end the process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

} // namespace

TricklingHttpServer::TricklingHttpServer(std::chrono::milliseconds interval) : interval_(interval) {
  listener_ = listen_on_loopback(port_);
  if (listener_ >= 0) {
    thread_ = std::thread([this] { serve(); });
  }
}

TricklingHttpServer::~TricklingHttpServer() {
  stop();
}

std::string TricklingHttpServer::url(std::string_view path) const {
  return fmt::format("{}{}", origin(), path);
}

std::string TricklingHttpServer::origin() const {
  return fmt::format("http://127.0.0.1:{}", port_);
}

bool TricklingHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return answered_ >= count; });
}

void TricklingHttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The join comes before the closing because the thread reads open_ and listener_ without the
  // lock.
  if (thread_.joinable()) {
    thread_.join();
  }
  for (int fd : open_) {
    ::close(fd);
  }
  open_.clear();
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
}

void TricklingHttpServer::serve() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
    }
    // New connections are taken while waiting for the next byte's turn.
    pollfd pending{listener_, POLLIN, 0};
    if (::poll(&pending, 1, static_cast<int>(interval_.count())) > 0) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && read_head(fd) && send_all(fd, kHead)) {
        std::lock_guard lock(mutex_);
        open_.push_back(fd);
        ++answered_;
        changed_.notify_all();
      } else if (fd >= 0) {
        ::close(fd);
      }
      // Starts the interval again, so a stream of new clients holds the body bytes back.
      continue;
    }
    for (int fd : open_) {
      // A failed send is ignored: the dead connection stays in open_ until stop closes it.
      send_all(fd, "x");
    }
  }
}

} // namespace zorlan::test
