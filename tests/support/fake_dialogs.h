#pragma once

// The system dialogs as a test scripts them: each folder request takes the next answer.

#include "platform/dialogs.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>

namespace zorlan::test {

class FakeDialogs final : public platform::Dialogs {
public:
  // The next request's answer; nullopt stands for Cancel.
  void answer_next(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(folder));
  }
  void choose_folder(FolderChosen done) override {
    ++requests;
    std::optional<std::filesystem::path> folder;
    {
      std::lock_guard lock(mutex_);
      if (!answers_.empty()) {
        folder = std::move(answers_.front());
        answers_.pop_front();
      }
    }
    done(std::move(folder));
  }
  std::atomic<int> requests{0};

private:
  std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
};

} // namespace zorlan::test
