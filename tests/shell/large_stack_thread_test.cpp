/*
 * Checks that work handed to a large-stack thread runs off the calling thread with at least the
 * stack asked for, and that an exception thrown there comes back as an error.
 */
#include "shell/large_stack_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace zorlan::shell {
namespace {

constexpr std::size_t kStack = 8 * 1024 * 1024;

TEST(LargeStackThread, RunsTheWorkOnAnotherThreadWithTheStackAskedFor) {
  std::thread::id ran_on;
  std::size_t stack = 0;
  auto done = run_on_large_stack_thread(kStack, [&] {
    ran_on = std::this_thread::get_id();
    pthread_attr_t attributes;
    // Reads the attributes of the running thread itself. A failed ASSERT here leaves only the
    // lambda, not the test.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(done) << done.error();
  EXPECT_NE(ran_on, std::this_thread::get_id());
  // At least, not exactly: the system may provide more than was asked for.
  EXPECT_GE(stack, kStack);
}

TEST(LargeStackThread, AFailingWorkEndsTheThreadAndNamesItsFailure) {
  bool after_throw = false;
  auto done = run_on_large_stack_thread(kStack, [&] {
    throw std::runtime_error("invalid version text \"3.1\"");
    after_throw = true; // never reached
  });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "invalid version text \"3.1\"");
  EXPECT_FALSE(after_throw);

  // An int has no what() text, so a fixed message stands in for it.
  auto odd = run_on_large_stack_thread(kStack, [] { throw 7; });
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "unknown failure");
}

} // namespace
} // namespace zorlan::shell
