#include "core/guarded.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zorlan::core {
namespace {

// Whether another thread can take the lock right now (try_lock on the owning thread is
// undefined for std::mutex).
template <class T> bool try_lock_elsewhere(Guarded<T>& guarded) {
  bool locked = false;
  std::thread([&] { locked = guarded.try_lock().has_value(); }).join();
  return locked;
}

TEST(Guarded, GivesAccessToTheValueAndReleasesTheLock) {
  Guarded<std::vector<int>> guarded(std::vector<int>{1});
  {
    auto guard = guarded.lock();
    ASSERT_TRUE(guard.has_value());
    (*guard)->push_back(2);
    EXPECT_FALSE(try_lock_elsewhere(guarded));
  }
  EXPECT_TRUE(try_lock_elsewhere(guarded));
  auto again = guarded.lock();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(**again, (std::vector<int>{1, 2}));
}

TEST(Guarded, AFailureInsideTheScopePoisonsIt) {
  Guarded<int> guarded(1);
  const auto fail_inside = [&] {
    auto guard = guarded.lock();
    if (!guard) {
      throw std::logic_error("not locked");
    }
    **guard = 2;
    throw std::runtime_error("failed inside");
  };
  EXPECT_THROW(fail_inside(), std::runtime_error);

  EXPECT_TRUE(guarded.is_poisoned());
  EXPECT_FALSE(guarded.lock().has_value());
  // Refusing must release the mutex again, or this second lock() would hang.
  EXPECT_FALSE(guarded.lock().has_value());
  EXPECT_FALSE(try_lock_elsewhere(guarded));

  // The escape hatch still reaches the value as the failed holder left it.
  {
    auto guard = guarded.lock_ignoring_poison();
    EXPECT_EQ(*guard, 2);
  }
  EXPECT_TRUE(guarded.is_poisoned());
}

TEST(Guarded, ExceptionsThatDoNotEscapeTheScopeDoNotPoison) {
  Guarded<int> guarded(0);
  {
    auto guard = guarded.lock();
    ASSERT_TRUE(guard.has_value());
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
      **guard = 1;
    }
  }
  EXPECT_FALSE(guarded.is_poisoned());

  // A guard taken and released by a destructor that runs during unwinding of an unrelated
  // exception did nothing wrong itself.
  struct UsesLockWhileUnwinding {
    Guarded<int>& target;
    ~UsesLockWhileUnwinding() {
      auto guard = target.lock();
      if (guard) {
        **guard = 2;
      }
    }
  };
  try {
    UsesLockWhileUnwinding user{guarded};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(guarded.is_poisoned());
  auto guard = guarded.lock();
  ASSERT_TRUE(guard.has_value());
  EXPECT_EQ(**guard, 2);
}

TEST(Guarded, MovedGuardUnlocksOnce) {
  Guarded<int> guarded(5);
  {
    auto first = guarded.lock();
    ASSERT_TRUE(first.has_value());
    std::optional<Guarded<int>::Guard> second(std::move(*first));
    first.reset(); // the moved-from guard owns nothing
    EXPECT_FALSE(try_lock_elsewhere(guarded));
    EXPECT_EQ(**second, 5);
  }
  EXPECT_TRUE(try_lock_elsewhere(guarded));
}

} // namespace
} // namespace zorlan::core
