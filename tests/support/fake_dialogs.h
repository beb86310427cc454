#pragma once

// The system dialogs as a test scripts them: each folder request takes the next folder answer,
// each save request the next save answer (Cancel when none was scripted).

#include "core/main_thread.h"
#include "platform/dialogs.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

  using SaveAnswer = core::Result<std::optional<SaveLocation>>;
  void answer_next_save(SaveAnswer answer) {
    std::lock_guard lock(mutex_);
    save_answers_.push_back(std::move(answer));
  }
  // A save dialog's answer: the chosen file.
  void save_next_to(const std::filesystem::path& path) {
    answer_next_save(std::optional(SaveLocation{path, {}}));
  }
  void save_file(const std::string& suggested_name, SaveChosen done) override {
    if (core::MainThread* main = main_thread_.load(); main != nullptr && !main->is_current()) {
      ++saves_off_main_thread;
    }
    SaveAnswer answer = std::optional<SaveLocation>();
    {
      std::lock_guard lock(mutex_);
      suggested_names_.push_back(suggested_name);
      if (hold_saves_) {
        // The user has not answered yet: the dialog stays open.
        held_saves_.push_back(std::move(done));
        return;
      }
      if (!save_answers_.empty()) {
        answer = std::move(save_answers_.front());
        save_answers_.pop_front();
      }
    }
    done(std::move(answer));
  }
  // Save dialogs stay open until answer_held_save() closes the oldest.
  void hold_saves() {
    std::lock_guard lock(mutex_);
    hold_saves_ = true;
  }
  std::size_t held_saves() const {
    std::lock_guard lock(mutex_);
    return held_saves_.size();
  }
  void answer_held_save(SaveAnswer answer) {
    SaveChosen done;
    {
      std::lock_guard lock(mutex_);
      done = std::move(held_saves_.front());
      held_saves_.pop_front();
    }
    done(std::move(answer));
  }
  // Counts save dialogs shown anywhere but on `main` (Qt shows dialogs on its GUI thread only).
  void watch_main_thread(core::MainThread& main) { main_thread_ = &main; }
  std::atomic<int> saves_off_main_thread{0};
  // The names the save dialogs offered, in order.
  std::vector<std::string> suggested_names() const {
    std::lock_guard lock(mutex_);
    return suggested_names_;
  }

private:
  std::atomic<core::MainThread*> main_thread_{nullptr};
  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::deque<SaveAnswer> save_answers_;
  bool hold_saves_ = false;
  std::deque<SaveChosen> held_saves_;
  std::vector<std::string> suggested_names_;
};

} // namespace zorlan::test
