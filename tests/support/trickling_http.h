#pragma once

// A loopback server for slow-transfer tests: each GET gets a 200 answer announcing a large
// body, then one body byte per interval on every open connection until the server stops.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zorlan::test {

class TricklingHttpServer {
public:
  explicit TricklingHttpServer(std::chrono::milliseconds interval = std::chrono::milliseconds(100));
  ~TricklingHttpServer(); // stops
  TricklingHttpServer(const TricklingHttpServer&) = delete;
  TricklingHttpServer& operator=(const TricklingHttpServer&) = delete;

  std::string url(std::string_view path) const;
  std::string origin() const;

  // Waits until at least `count` requests have been answered with their head; false after
  // `limit` of real time.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit);
  // Closes every connection (the transfers end short of their body) and refuses new ones.
  void stop();

private:
  void serve();

  std::chrono::milliseconds interval_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::size_t answered_ = 0;
  std::vector<int> open_;
  std::thread thread_;
};

} // namespace zorlan::test
