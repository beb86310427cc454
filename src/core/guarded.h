#pragma once

// A value together with its mutex, reached only through a guard. A guard that is destroyed
// while an exception unwinds marks the value poisoned: later lock() calls answer nullopt,
// and commands turn that into kPoisonedLock. Holders are reported to lock_check, which the tests
// use to catch a lock held across a hop to the main thread or across file I/O.

#include "core/lock_check.h"

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace zorlan::core {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

// For locks that guard no data of their own.
struct NoData {};

template <class T> class Guarded {
public:
  class Guard {
  public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ == nullptr) {
        return;
      }
      if (std::uncaught_exceptions() > exceptions_) {
        owner_->poisoned_ = true;
      }
      lock_check::released(owner_);
      owner_->mutex_.unlock();
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

  private:
    friend class Guarded;
    explicit Guard(Guarded* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {
      lock_check::acquired(owner_, typeid(T), owner_->kept_across_io_);
    }

    Guarded* owner_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // The guard, or nullopt when a holder failed inside (the mutex is then released again).
  std::optional<Guard> lock() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      return std::nullopt;
    }
    return Guard(this);
  }

  // As lock(), without waiting: nullopt when the lock is held or poisoned.
  std::optional<Guard> try_lock() {
    if (!mutex_.try_lock()) {
      return std::nullopt;
    }
    if (poisoned_) {
      mutex_.unlock();
      return std::nullopt;
    }
    return Guard(this);
  }

  // As try_lock(), telling a lock that is held apart from a poisoned one.
  struct Attempt {
    std::optional<Guard> guard;
    bool poisoned = false; // set only when the lock was free but poisoned
  };
  Attempt try_lock_telling() {
    if (!mutex_.try_lock()) {
      return {};
    }
    if (poisoned_) {
      mutex_.unlock();
      return {std::nullopt, true};
    }
    return {Guard(this), false};
  }

  // For the few paths that must go on after a failure elsewhere.
  Guard lock_ignoring_poison() {
    mutex_.lock();
    return Guard(this);
  }

  bool is_poisoned() {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

  // For a lock that its owner holds across file I/O by design: the main thread must then never
  // take it, which lock_check verifies instead of flagging the I/O.
  void keep_across_io() { kept_across_io_ = true; }

private:
  std::mutex mutex_;
  bool poisoned_ = false;
  bool kept_across_io_ = false;
  T value_{};
};

} // namespace zorlan::core
