#pragma once

// One writer per state file. A change is made in memory under its lock; the file's new bytes are
// taken and queued under that same lock, so the file follows the changes in their order; the
// write itself (atomic_write: temporary file, sync, rename) happens after the lock is released,
// on the lane or on a thread that waits for it. Bytes queued while a write is under way replace
// each other, so a burst of changes is written once, as its latest. The main thread never waits
// here: it only queues.

#include "core/executor.h"
#include "core/result.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorlan::core {

class StateFileWriter;

// One queued content of a state file, finished once the locks it was queued under are released.
struct QueuedWrite {
  StateFileWriter* writer = nullptr;
  std::uint64_t sequence = 0;

  // See StateFileWriter::wait and write_behind.
  Status wait() const;
  void behind(std::function<void(const std::string&)> on_failure = {}) const;
};

class StateFileWriter {
public:
  // Each queue() has a sequence; a write carries every sequence up to the one it wrote.
  using Sequence = std::uint64_t;
  using FailureHandler = std::function<void(const std::string& error)>;
  // Runs before each write, on the writing thread; its failure is that write's failure.
  using BeforeWrite = std::function<Status()>;

  StateFileWriter(std::filesystem::path path, Executor& lane, BeforeWrite before_write = {});
  StateFileWriter(const StateFileWriter&) = delete;
  StateFileWriter& operator=(const StateFileWriter&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Takes the file's next whole content. Never touches the disk and never waits for a write.
  QueuedWrite queue(std::string bytes);

  // Has the lane write what is queued, without waiting. When the write that carries `sequence`
  // fails, `on_failure` gets its error on the writing thread.
  void write_behind(Sequence sequence = 0, FailureHandler on_failure = {});

  // Blocks until the content of `sequence` or a later one is on disk, or a write carrying it
  // failed, and answers that write's result. Writes on this thread when no write is under way, so
  // it never waits for the lane. Never on the main thread, never with a lock held.
  Status wait(Sequence sequence);

  // Writes what is queued and waits for it (quit).
  Status flush();

private:
  void drain();
  // Writes the queued bytes; `lock` is released around the write.
  void write_queued(std::unique_lock<std::mutex>& lock);
  Status result_of(Sequence sequence) const;

  const std::filesystem::path path_;
  Executor& lane_;
  const BeforeWrite before_write_;

  std::mutex mutex_;
  std::condition_variable written_;
  std::optional<std::string> queued_bytes_;
  Sequence last_queued_ = 0;
  Sequence queued_sequence_ = 0; // the sequence of queued_bytes_
  Sequence written_up_to_ = 0;   // every sequence up to this one has had its write
  bool writing_ = false;
  bool drain_posted_ = false;
  // The latest writes' results by the last sequence each carried, oldest first.
  std::deque<std::pair<Sequence, Status>> results_;
  std::multimap<Sequence, FailureHandler> failure_handlers_;
};

// The process's state-file writers, one per path, made on first use and kept until the end.
class StateFiles {
public:
  explicit StateFiles(Executor& lane) : lane_(lane) {}

  // `before_write` is taken when the path's writer is made, by its first caller.
  StateFileWriter& writer(const std::filesystem::path& path,
                          StateFileWriter::BeforeWrite before_write = {});

  // Writes everything still queued, each file's latest content, and waits; the first failure is
  // answered after every file has been tried. Quit calls it.
  Status flush_all();

private:
  Executor& lane_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::unique_ptr<StateFileWriter>> writers_;
};

} // namespace zorlan::core
