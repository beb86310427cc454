#include "auth/loopback_listener.h"

#include "core/files.h"
#include "core/text.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorlan::auth {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

std::string last_error() {
  return core::os_error_text(errno);
}

// The words of `line`, split at runs of Unicode white space (`line` is valid UTF-8).
std::vector<std::string_view> split_white_space(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  std::size_t i = 0;
  while (i < line.size()) {
    const auto b0 = static_cast<unsigned char>(line[i]);
    const std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b0 : b0 & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < line.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    }
    if (core::is_white_space(c)) {
      if (word_start != std::string_view::npos) {
        words.push_back(line.substr(word_start, i - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = i;
    }
    i += length;
  }
  if (word_start != std::string_view::npos) {
    words.push_back(line.substr(word_start));
  }
  return words;
}

std::optional<std::uint64_t> parse_length(std::string_view value) {
  if (value.starts_with('+')) {
    value.remove_prefix(1);
  }
  if (value.empty()) {
    return std::nullopt;
  }
  std::uint64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::nullopt;
    }
    n = n * 10 + digit;
  }
  return n;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Whether `received` holds the head and the whole declared body.
bool request_complete(const std::string& received) {
  const std::size_t head_end = received.find(kHeadEnd);
  if (head_end == std::string::npos) {
    return false;
  }
  const std::uint64_t body = declared_body_length(std::string_view(received).substr(0, head_end));
  return received.size() >= saturating_add(head_end + kHeadEnd.size(), body);
}

} // namespace

Socket::~Socket() {
  close();
}

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Socket::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

core::Result<LoopbackListener> bind_loopback_listener() {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.is_open()) {
    return core::err(last_error());
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.fd(), 128) != 0) {
    return core::err(last_error());
  }
  socklen_t length = sizeof address;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return core::err(last_error());
  }
  return LoopbackListener{std::move(socket), ntohs(address.sin_port)};
}

std::uint64_t declared_body_length(std::string_view head) {
  while (!head.empty()) {
    const std::size_t newline = head.find('\n');
    std::string_view line = head.substr(0, newline);
    head = newline == std::string_view::npos ? std::string_view() : head.substr(newline + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        core::ascii_lowercase(line.substr(0, colon)) != "content-length") {
      continue;
    }
    if (auto length = parse_length(core::trim_white_space(line.substr(colon + 1)))) {
      return *length;
    }
  }
  return 0;
}

core::Result<std::optional<CallbackRequest>> parse_http_request(std::string_view bytes) {
  const std::size_t head_end = bytes.size() < 4 ? std::string_view::npos : bytes.find(kHeadEnd);
  if (head_end == std::string_view::npos) {
    return std::optional<CallbackRequest>();
  }
  const std::string head = core::utf8_lossy(bytes.substr(0, head_end));
  if (head.empty()) {
    return core::err("The sign-in callback is missing a request line.");
  }
  std::string_view line = std::string_view(head).substr(0, head.find('\n'));
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  const auto words = split_white_space(line);
  CallbackRequest request;
  if (!words.empty()) {
    request.method = std::string(words[0]);
  }
  if (words.size() > 1) {
    request.target = std::string(words[1]);
  }
  return std::optional(std::move(request));
}

core::Result<ReadOutcome> read_http_request(int connection, const WaitControl& control) {
  const int flags = ::fcntl(connection, F_GETFL);
  if (flags < 0 || ::fcntl(connection, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return core::err(
        fmt::format("Failed to configure the sign-in callback connection: {}", last_error()));
  }
  const timeval timeout{std::chrono::seconds(kReadTimeout).count(), 0};
  if (::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
    return core::err(
        fmt::format("Failed to set the sign-in callback read timeout: {}", last_error()));
  }

  const core::MonotonicTime started = control.clock.monotonic();
  core::MonotonicTime last_data = started;
  std::string received;
  std::array<char, kReadChunk> chunk{};
  for (;;) {
    const core::MonotonicTime now = control.clock.monotonic();
    if (now >= control.deadline) {
      return ReadOutcome{ReadEnd::Deadline, {}};
    }
    if (control.cancelled.load()) {
      return ReadOutcome{ReadEnd::Cancelled, {}};
    }
    if (now - last_data >= kReadTimeout || now - started >= kConnectionReadBudget) {
      break; // read timed out: parse what arrived
    }
    // Short polls instead of one long blocking read, so the deadline and the cancel flag are
    // seen while a client is slow.
    pollfd readable{connection, POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(kPollInterval.count()));
    if (ready < 0 && errno != EINTR) {
      return core::err(fmt::format("Failed to read the sign-in callback: {}", last_error()));
    }
    if (ready <= 0) {
      continue;
    }
    const ssize_t n = ::recv(connection, chunk.data(), chunk.size(), 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        break;
      }
      return core::err(fmt::format("Failed to read the sign-in callback: {}", last_error()));
    }
    if (n == 0) {
      break;
    }
    received.append(chunk.data(), static_cast<std::size_t>(n));
    last_data = control.clock.monotonic();
    if (received.size() > kMaxCallbackBytes) {
      return core::err("The sign-in callback is too large.");
    }
    if (received.size() >= 4 && request_complete(received)) {
      break;
    }
  }

  auto parsed = parse_http_request(received);
  if (!parsed) {
    return core::err(parsed.error());
  }
  if (!parsed->has_value()) {
    return ReadOutcome{ReadEnd::Nothing, {}};
  }
  return ReadOutcome{ReadEnd::Request, std::move(**parsed)};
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
    const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      const std::string error = sent == 0 ? "the connection accepted no bytes" : last_error();
      return core::err(fmt::format("Failed to write the sign-in callback response: {}", error));
    }
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

} // namespace zorlan::auth
