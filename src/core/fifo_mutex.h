#pragma once

// A mutex that serves its waiters strictly in the order they queued, for the asset folders and
// the updater: a holder keeps it across a network transfer (and the keying, or the
// installation), so a request that arrived first must not be overtaken by a later one.
//
// Taking it is two steps: enqueue() takes a place in line at once and never blocks; the
// ticket's wait() blocks until every earlier holder has released. lock() does both.
//
// Holders keep it for minutes: never hold it across MainThread::call, and never wait for it on
// the main thread (the main thread may be what the holder waits for).

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

namespace zorlan::core {

class FifoMutex {
public:
  // The mutex held; released when destroyed.
  class [[nodiscard]] Lock {
  public:
    Lock(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock();

  private:
    friend class FifoMutex;
    Lock(FifoMutex* owner, std::uint64_t number);
    FifoMutex* owner_;
    std::uint64_t number_;
  };

  // A place in line. Destroying it unused gives the place up without stalling the line.
  class [[nodiscard]] Ticket {
  public:
    Ticket(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket();

    // Blocks until every ticket issued before this one has been released or given up.
    Lock wait() &&;
    // True when wait() would not block.
    bool ready() const;

  private:
    friend class FifoMutex;
    Ticket(FifoMutex* owner, std::uint64_t number) : owner_(owner), number_(number) {}
    FifoMutex* owner_;
    std::uint64_t number_;
  };

  FifoMutex() = default;
  FifoMutex(const FifoMutex&) = delete;
  FifoMutex& operator=(const FifoMutex&) = delete;

  // The mutex must outlive its tickets and locks.
  Ticket enqueue();
  Lock lock() { return enqueue().wait(); }
  // The mutex when nobody holds it or waits for it; nullopt (without keeping a place in line)
  // otherwise.
  std::optional<Lock> try_lock();

private:
  // Passes the turn on from `number`, skipping places that were given up.
  void finish_turn(std::uint64_t number);
  void give_up(std::uint64_t number);

  mutable std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_number_ = 0;
  std::uint64_t serving_ = 0;        // the ticket whose turn it is (held, or about to be)
  std::set<std::uint64_t> given_up_; // later tickets dropped without waiting
};

} // namespace zorlan::core
