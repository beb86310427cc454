#include "core/state_file_writer.h"

#include "core/files.h"

#include <algorithm>

namespace zorlan::core {
namespace {

// Enough for any waiter: one waits at most for the write that carries its sequence, and
// writes come one at a time.
constexpr std::size_t kKeptResults = 64;

} // namespace

Status QueuedWrite::wait() const {
  return writer != nullptr ? writer->wait(sequence) : Status{};
}

void QueuedWrite::behind(std::function<void(const std::string&)> on_failure) const {
  if (writer != nullptr) {
    writer->write_behind(sequence, std::move(on_failure));
  }
}

StateFileWriter::StateFileWriter(std::filesystem::path path, Executor& lane,
                                 BeforeWrite before_write)
    : path_(std::move(path)), lane_(lane), before_write_(std::move(before_write)) {}

QueuedWrite StateFileWriter::queue(std::string bytes) {
  std::lock_guard lock(mutex_);
  queued_bytes_ = std::move(bytes);
  queued_sequence_ = ++last_queued_;
  return {this, queued_sequence_};
}

void StateFileWriter::write_behind(Sequence sequence, FailureHandler on_failure) {
  {
    std::lock_guard lock(mutex_);
    if (sequence == 0) {
      sequence = last_queued_;
    }
    if (on_failure && sequence > written_up_to_) {
      failure_handlers_.emplace(sequence, std::move(on_failure));
    }
    if (drain_posted_ || !queued_bytes_) {
      return;
    }
    drain_posted_ = true;
  }
  lane_.post([this] { drain(); });
}

void StateFileWriter::drain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A waiter writing meanwhile leaves what was queued after its bytes to this task.
    written_.wait(lock, [this] { return !writing_; });
    if (!queued_bytes_) {
      break;
    }
    write_queued(lock);
  }
  drain_posted_ = false;
}

void StateFileWriter::write_queued(std::unique_lock<std::mutex>& lock) {
  std::string bytes = std::move(*queued_bytes_);
  queued_bytes_.reset();
  const Sequence sequence = queued_sequence_;
  writing_ = true;
  lock.unlock();
  Status status = before_write_ ? before_write_() : Status{};
  if (status) {
    status = atomic_write(path_, bytes);
  }
  lock.lock();
  writing_ = false;
  written_up_to_ = sequence;
  results_.emplace_back(sequence, status);
  if (results_.size() > kKeptResults) {
    results_.pop_front();
  }
  std::vector<FailureHandler> failed;
  const auto carried = failure_handlers_.upper_bound(sequence);
  if (!status) {
    for (auto it = failure_handlers_.begin(); it != carried; ++it) {
      failed.push_back(std::move(it->second));
    }
  }
  failure_handlers_.erase(failure_handlers_.begin(), carried);
  written_.notify_all();
  if (!failed.empty()) {
    lock.unlock();
    for (const FailureHandler& handler : failed) {
      handler(status.error());
    }
    lock.lock();
  }
}

Status StateFileWriter::result_of(Sequence sequence) const {
  for (const auto& [carried, status] : results_) {
    if (carried >= sequence) {
      return status;
    }
  }
  return results_.empty() ? Status{} : results_.back().second;
}

Status StateFileWriter::wait(Sequence sequence) {
  std::unique_lock lock(mutex_);
  sequence = std::min(sequence, last_queued_);
  while (written_up_to_ < sequence) {
    if (!writing_ && queued_bytes_) {
      write_queued(lock);
    } else {
      written_.wait(lock);
    }
  }
  return sequence == 0 ? Status{} : result_of(sequence);
}

Status StateFileWriter::flush() {
  Sequence last = 0;
  {
    std::lock_guard lock(mutex_);
    last = last_queued_;
  }
  return wait(last);
}

StateFileWriter& StateFiles::writer(const std::filesystem::path& path,
                                    StateFileWriter::BeforeWrite before_write) {
  const std::filesystem::path key = path.lexically_normal();
  std::lock_guard lock(mutex_);
  auto& slot = writers_[key];
  if (!slot) {
    slot = std::make_unique<StateFileWriter>(key, lane_, std::move(before_write));
  }
  return *slot;
}

Status StateFiles::flush_all() {
  std::vector<StateFileWriter*> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [path, writer] : writers_) {
      all.push_back(writer.get());
    }
  }
  Status first;
  for (StateFileWriter* writer : all) {
    if (Status flushed = writer->flush(); !flushed && first) {
      first = flushed;
    }
  }
  return first;
}

} // namespace zorlan::core
