#pragma once

// Raw HTTP over 127.0.0.1 for tests: a client connection that sends exactly the bytes a test
// gives it, and a small server that records requests and answers them as told.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zorlan::test {

// One client connection to 127.0.0.1:port; fails the current test when it cannot connect.
class LoopbackConnection {
public:
  explicit LoopbackConnection(std::uint16_t port);
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  bool send(std::string_view bytes);
  // Everything until the peer closes; gives up (and fails the test) after `limit` of real time.
  std::string read_to_end(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Whether the peer has sent anything or closed, without waiting.
  bool has_answer_or_closed();
  // Closes at once with a reset instead of an orderly close.
  void reset();

private:
  int fd_ = -1;
};

struct HttpReply {
  int status = 0; // 0 when nothing came back
  std::string head;
  std::string body;
};

HttpReply parse_reply(const std::string& raw);
// One GET of `target` on a fresh connection.
HttpReply http_get(std::uint16_t port, std::string_view target);

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string head;
  std::string body;
};

// "HTTP/1.1 {status} {reason}" with the given headers, Content-Length and Connection: close.
std::string raw_response(int status, std::string_view reason, std::string_view body,
                         std::string_view extra_headers = "Content-Type: application/json\r\n");

// A socket listening on 127.0.0.1 at a free port, which `port` receives; -1 (and a test
// failure) when none can be made.
int listen_on_loopback(std::uint16_t& port);

class LoopbackHttpServer {
public:
  // The raw response for a request; nullopt keeps the connection open without an answer
  // until the server stops.
  using Responder = std::function<std::optional<std::string>(const RecordedRequest&)>;

  explicit LoopbackHttpServer(Responder responder);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path) const;
  std::vector<RecordedRequest> requests() const;
  // Keeps each connection open after its answer is sent, as a server that stalls in the
  // middle of a body does (the answer's Content-Length promising more).
  void keep_open_after_answer(bool keep) { keep_open_ = keep; }

private:
  void serve();

  Responder responder_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> keep_open_{false};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> held_;
  std::thread thread_;
};

} // namespace zorlan::test
