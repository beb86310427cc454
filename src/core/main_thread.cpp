/*
 * Lets other threads run calls on the main thread without waiting for ever once its loop ends.
 * Each call has a ticket whose state changes only under the gate's mutex, so either the main
 * thread begins it or the caller abandons it, not both. The two queues below supply the tasks, and
 * release their own mutex while a task runs so that it can post more.
 */
#include "core/main_thread.h"

#include <cstdint>

namespace zorlan::core {

struct MainThreadGate::Ticket {
  enum class State : std::uint8_t { queued, running, done, abandoned };
  State state = State::queued;
};

std::shared_ptr<MainThreadGate::Ticket> MainThreadGate::enter() {
  std::lock_guard lock(mutex_);
  if (closed_) {
    throw QuittingError();
  }
  return std::make_shared<Ticket>();
}

bool MainThreadGate::begin(Ticket& ticket) {
  std::lock_guard lock(mutex_);
  if (ticket.state != Ticket::State::queued) {
    return false;
  }
  ticket.state = Ticket::State::running;
  return true;
}

void MainThreadGate::end(Ticket& ticket) {
  {
    std::lock_guard lock(mutex_);
    ticket.state = Ticket::State::done;
  }
  changed_.notify_all();
}

void MainThreadGate::await(Ticket& ticket) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    // Closing frees only callers whose call is still queued. One already running is waited for,
    // since it may use the caller's locals.
    return ticket.state == Ticket::State::done ||
           (closed_ && ticket.state == Ticket::State::queued);
  });
  if (ticket.state != Ticket::State::done) {
    // The posted task may still be run later; this state makes begin() refuse it.
    ticket.state = Ticket::State::abandoned;
    throw QuittingError();
  }
}

void MainThreadGate::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool MainThreadGate::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void LoopMainThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool LoopMainThread::is_current() const {
  std::lock_guard lock(mutex_);
  return owner_ == std::this_thread::get_id();
}

void LoopMainThread::run() {
  std::unique_lock lock(mutex_);
  owner_ = std::this_thread::get_id();
  while (true) {
    wake_.wait(lock, [this] { return quitting_ || !tasks_.empty(); });
    // Reached empty only when quitting, so tasks queued before or during the quit still run.
    if (tasks_.empty()) {
      break;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  owner_ = {};
  lock.unlock();
  // Nothing runs here any more: a call still waiting would wait for ever.
  stop_calls();
}

void LoopMainThread::quit() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  wake_.notify_all();
}

void ManualMainThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  queued_.notify_all();
}

std::size_t ManualMainThread::run_pending() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        return ran;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

void ManualMainThread::wait_for_task() {
  std::unique_lock lock(mutex_);
  // Leaves the task in the queue for run_pending().
  queued_.wait(lock, [this] { return !tasks_.empty(); });
}

} // namespace zorlan::core
