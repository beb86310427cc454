// Linked into every test program: for the whole run, a lock held across a hop to the main
// thread, or one the main thread may take held across state-file I/O, fails the test that did
// it, whichever lock of the process it is.

#include "support/lock_check_capture.h"

#include <gtest/gtest.h>

namespace zorlan::test {

void install_failing_lock_check() {
  core::lock_check::install([](const core::lock_check::Violation& violation) {
    ADD_FAILURE() << core::lock_check::describe(violation);
  });
}

namespace {

class LockCheck final : public testing::Environment {
public:
  void SetUp() override { install_failing_lock_check(); }
  void TearDown() override { core::lock_check::install(nullptr); }
};

[[maybe_unused]] testing::Environment* const kLockCheck =
    testing::AddGlobalTestEnvironment(new LockCheck);

} // namespace
} // namespace zorlan::test
