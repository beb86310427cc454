#pragma once

// An opener that plays the user's browser: it records each address it is asked to open and
// then, on a thread of its own, does what the test told it to (usually an HTTP request to the
// sign-in listener).

#include "platform/opener.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zorlan::test {

class FakeBrowser final : public platform::Opener {
public:
  using Visit = std::function<void(const std::string& url)>;

  ~FakeBrowser() override { join(); }

  // What every later open does; without one the browser only records.
  void on_open(Visit visit);
  // Makes every later open fail with this text.
  void fail_with(std::string error);

  core::Status open_url(std::string_view url) override;
  std::vector<std::string> opened() const;
  // Waits (in real time, up to `limit`) until `count` addresses have been opened.
  bool wait_for_opened(std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits for the visits started so far.
  void join();

private:
  mutable std::mutex mutex_;
  std::condition_variable opened_changed_;
  Visit visit_;
  std::optional<std::string> failure_;
  std::vector<std::string> opened_;
  std::vector<std::thread> visits_;
};

// The value of a query key of `url`, percent-decoded; empty when absent.
std::string url_query_value(std::string_view url, std::string_view key);
// The keys of `url`'s query in order.
std::vector<std::string> url_query_keys(std::string_view url);
// The listener port a sign-in address names: `loopback_port`, or the port of `redirect_uri`.
std::uint16_t callback_port(std::string_view url);

} // namespace zorlan::test
