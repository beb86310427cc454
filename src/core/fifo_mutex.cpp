/*
 * Grants a lock strictly in the order numbers were handed out. Enqueuing takes the next number,
 * waiting blocks until that number is served, and destroying the lock serves the next. A ticket
 * dropped unused must withdraw its number, or everyone behind it would wait forever.
 */
#include "core/fifo_mutex.h"

#include "core/lock_check.h"

#include <utility>

namespace zorlan::core {

FifoMutex::Lock::Lock(Lock&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), number_(other.number_) {}

// Held across transfers and file work by design, so never by the main thread.
FifoMutex::Lock::Lock(FifoMutex* owner, std::uint64_t number) : owner_(owner), number_(number) {
  lock_check::acquired(owner_, typeid(FifoMutex), /*kept_across_io=*/true);
}

FifoMutex::Lock::~Lock() {
  if (owner_ != nullptr) {
    lock_check::released(owner_);
    owner_->finish_turn(number_);
  }
}

FifoMutex::Ticket::Ticket(Ticket&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), number_(other.number_) {}

FifoMutex::Ticket::~Ticket() {
  if (owner_ != nullptr) {
    owner_->give_up(number_);
  }
}

FifoMutex::Lock FifoMutex::Ticket::wait() && {
  // Emptying the ticket first keeps its destructor from giving up the number that now belongs to
  // the lock.
  FifoMutex* owner = std::exchange(owner_, nullptr);
  std::unique_lock guard(owner->mutex_);
  owner->turn_changed_.wait(guard, [&] { return owner->serving_ == number_; });
  return Lock(owner, number_);
}

bool FifoMutex::Ticket::ready() const {
  std::lock_guard guard(owner_->mutex_);
  return owner_->serving_ == number_;
}

FifoMutex::Ticket FifoMutex::enqueue() {
  std::lock_guard guard(mutex_);
  return Ticket(this, next_number_++);
}

std::optional<FifoMutex::Lock> FifoMutex::try_lock() {
  Ticket ticket = enqueue();
  if (!ticket.ready()) {
    return std::nullopt; // the ticket is given up as it goes
  }
  return std::move(ticket).wait();
}

void FifoMutex::finish_turn(std::uint64_t number) {
  {
    std::lock_guard guard(mutex_);
    if (serving_ != number) {
      return;
    }
    ++serving_;
    // Skips numbers whose tickets were dropped early: after 4 finishes with 5 and 6 given up, 7 is
    // served.
    while (given_up_.erase(serving_) > 0) {
      ++serving_;
    }
  }
  // All waiters share one condition variable, so waking just one could pick a ticket whose turn
  // has not come.
  turn_changed_.notify_all();
}

void FifoMutex::give_up(std::uint64_t number) {
  {
    std::lock_guard guard(mutex_);
    if (serving_ != number) {
      given_up_.insert(number);
      return;
    }
  }
  finish_turn(number);
}

} // namespace zorlan::core
