#include "auth/callback_connections.h"

#include "core/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace zorlan::auth {
namespace {

constexpr std::string_view kTooLargeText = "The sign-in callback is too large.";

// Errors that belong to the one connection being accepted, or that the system reports on
// accept for a connection already gone: the listener is fine.
bool connection_accept_error(int error) {
  switch (error) {
  case EAGAIN:
  case EINTR:
  case ECONNABORTED:
  case EPROTO:
  case EPERM:
  case ENETDOWN:
  case ENOPROTOOPT:
  case EHOSTDOWN:
  case ENONET:
  case EHOSTUNREACH:
  case EOPNOTSUPP:
  case ENETUNREACH:
    return true;
  default:
    return false;
  }
}

bool out_of_resources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

void CallbackConnections::settle(Open& open, std::vector<ReceivedRequest>& ready) {
  auto request = open.reader.request();
  if (!request) {
    // A head without a request line: answered, and the wait goes on.
    (void)write_http_response(open.socket.fd(), 400, "Bad Request", request.error());
    open.socket.close();
  } else if (request->has_value()) {
    ready.push_back({std::move(open.socket), std::move(**request)});
  } else {
    open.socket.close(); // nothing, or no complete head: dropped without an answer
  }
}

void CallbackConnections::reject(Open& open, std::uint16_t status, std::string_view reason) {
  if (!write_http_response(open.socket.fd(), status, reason, kTooLargeText)) {
    open.socket.close();
    return;
  }
  ::shutdown(open.socket.fd(), SHUT_WR);
  open.answered = true;
}

void CallbackConnections::read_from(Open& open, core::MonotonicTime now,
                                    std::vector<ReceivedRequest>& ready) {
  std::array<char, kReadChunk> chunk{};
  const ssize_t n = ::recv(open.socket.fd(), chunk.data(), chunk.size(), MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      open.socket.close(); // reset or failed: this client is gone, the wait is not
    }
    return;
  }
  if (n == 0) {
    if (open.answered) {
      open.socket.close();
    } else {
      settle(open, ready);
    }
    return;
  }
  open.last_data = now;
  if (open.answered) {
    return;
  }
  switch (open.reader.add(std::string_view(chunk.data(), static_cast<std::size_t>(n)))) {
  case RequestReader::State::Reading:
    break;
  case RequestReader::State::Complete:
    settle(open, ready);
    break;
  case RequestReader::State::HeadTooLarge:
    reject(open, 431, "Request Header Fields Too Large");
    break;
  case RequestReader::State::BodyTooLarge:
    reject(open, 413, "Content Too Large");
    break;
  }
}

bool CallbackConnections::has_room(core::MonotonicTime now) const {
  return open_.size() < kMaxOpenConnections || now - open_.front().accepted >= kEvictionGrace;
}

core::Status CallbackConnections::accept_pending(core::MonotonicTime now,
                                                std::vector<ReceivedRequest>& ready) {
  for (std::size_t accepted = 0; accepted < kMaxOpenConnections && has_room(now); ++accepted) {
    Socket connection(::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (connection.is_open()) {
      if (open_.size() >= kMaxOpenConnections) {
        open_.erase(open_.begin()); // the oldest gives way, without an answer
      }
      open_.push_back({std::move(connection), now, now, {}, false});
      // Whatever the client sent while it waited in the queue is there already.
      read_from(open_.back(), now, ready);
      if (!open_.back().socket.is_open()) {
        open_.pop_back();
      }
      continue;
    }
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      return {};
    }
    if (out_of_resources(error)) {
      listener_resting_ = true;
      return {};
    }
    if (!connection_accept_error(error)) {
      return core::err(core::os_error_text(error));
    }
  }
  return {};
}

core::Result<std::vector<ReceivedRequest>> CallbackConnections::pass(core::MonotonicTime now) {
  std::vector<ReceivedRequest> ready;
  for (Open& open : open_) {
    const bool line_late =
        !open.reader.has_request_line() && now - open.accepted >= kRequestLineDeadline;
    if (now - open.last_data >= kReadTimeout || now - open.accepted >= kConnectionReadBudget ||
        line_late) {
      if (open.answered) {
        open.socket.close();
      } else {
        settle(open, ready); // a head whose declared body never came in full is still handled
      }
    }
  }
  std::erase_if(open_, [](const Open& open) { return !open.socket.is_open(); });

  std::vector<pollfd> watched;
  watched.reserve(open_.size() + 1);
  for (const Open& open : open_) {
    watched.push_back({open.socket.fd(), POLLIN, 0});
  }
  const bool watch_listener = !listener_resting_ && has_room(now);
  listener_resting_ = false;
  if (watch_listener) {
    watched.push_back({listener_, POLLIN, 0});
  }
  const int timeout = ready.empty() ? static_cast<int>(kPollInterval.count()) : 0;
  const int count = ::poll(watched.data(), watched.size(), timeout);
  if (count < 0) {
    if (errno == EINTR) {
      return ready;
    }
    return core::err(core::os_error_text(errno));
  }

  // Time may have moved while polling; what arrived is stamped with the time it arrived.
  const core::MonotonicTime arrived = clock_.monotonic();
  // The open connections come first in `watched`, in the same order.
  const std::size_t connections = open_.size();
  for (std::size_t i = 0; i < connections; ++i) {
    if (watched[i].revents != 0) {
      read_from(open_[i], arrived, ready);
    }
  }
  std::erase_if(open_, [](const Open& open) { return !open.socket.is_open(); });
  if (watch_listener && watched.back().revents != 0) {
    if (auto accepted = accept_pending(arrived, ready); !accepted) {
      return core::err(accepted.error());
    }
  }
  return ready;
}

} // namespace zorlan::auth
