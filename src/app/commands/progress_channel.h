#pragma once

// A command's stream of progress messages to the page that called it: numbered from 0, in
// order, then an end marker carrying the last message's index. The page reorders by index.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zorlan::app::commands {

class ProgressChannel {
public:
  // Receives each message (its JSON) and, last, the end marker (nullopt).
  using Sink = std::function<void(std::uint64_t index, std::optional<std::string> message_json)>;

  explicit ProgressChannel(Sink sink) : sink_(std::move(sink)) {}

  // Messages after end() are dropped: the page has released its handler by then.
  void send(std::string message_json) {
    std::lock_guard lock(mutex_);
    if (ended_) {
      return;
    }
    sink_(next_index_++, std::move(message_json));
  }

  void end() {
    std::lock_guard lock(mutex_);
    if (ended_) {
      return;
    }
    ended_ = true;
    sink_(next_index_ == 0 ? 0 : next_index_ - 1, std::nullopt);
  }

private:
  std::mutex mutex_;
  Sink sink_;
  std::uint64_t next_index_ = 0;
  bool ended_ = false;
};

} // namespace zorlan::app::commands
