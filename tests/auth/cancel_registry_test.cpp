#include "auth/cancel_registry.h"

#include <gtest/gtest.h>

namespace zorlan::auth::oauth_cancel_registry {
namespace {

// The registry lives as long as the process: each test releases what it registered.
TEST(OAuthCancelRegistry, CancellingOthersEndsEveryOtherProviderOnly) {
  const CancelFlag google = register_oauth_listener("google");
  const CancelFlag apple = register_oauth_listener("apple");
  const CancelFlag facebook = register_oauth_listener("facebook");

  ASSERT_TRUE(cancel_other_oauth_polls(" apple\t").ok());
  EXPECT_TRUE(google->load());
  EXPECT_TRUE(facebook->load());
  EXPECT_FALSE(apple->load());

  // The cancelled entries are gone: a new Google wait is not touched by a repeat.
  const CancelFlag google_again = register_oauth_listener("google");
  ASSERT_TRUE(cancel_other_oauth_polls("google").ok());
  EXPECT_FALSE(google_again->load());
  EXPECT_TRUE(apple->load());

  release_oauth_listener("google", google_again);
}

TEST(OAuthCancelRegistry, QuittingEndsEveryWait) {
  const CancelFlag google = register_oauth_listener("google");
  const CancelFlag apple = register_oauth_listener("apple");
  cancel_all_oauth_polls();
  EXPECT_TRUE(google->load());
  EXPECT_TRUE(apple->load());
  // Nothing is left to end: a later wait starts unset.
  const CancelFlag later = register_oauth_listener("google");
  EXPECT_FALSE(later->load());
  release_oauth_listener("google", later);
}

TEST(OAuthCancelRegistry, NamesAreComparedExactly) {
  const CancelFlag apple = register_oauth_listener("apple");
  const CancelFlag google = register_oauth_listener("google");
  ASSERT_TRUE(cancel_other_oauth_polls("Apple").ok());
  EXPECT_TRUE(apple->load());
  EXPECT_TRUE(google->load());
}

TEST(OAuthCancelRegistry, AnEmptyProviderIsRefusedAndEndsNothing) {
  const CancelFlag google = register_oauth_listener("google");
  for (const char* provider : {"", "   ", "\u3000\n"}) {
    auto result = cancel_other_oauth_polls(provider);
    ASSERT_FALSE(result.ok()) << provider;
    EXPECT_EQ(result.error(), "OAuth provider is empty.");
  }
  EXPECT_FALSE(google->load());
  release_oauth_listener("google", google);
  EXPECT_TRUE(cancel_other_oauth_polls("apple").ok()); // nothing running: nothing to do
  EXPECT_FALSE(google->load());
}

TEST(OAuthCancelRegistry, ANewerWaitEndsTheOlderOneAndSurvivesItsRelease) {
  const CancelFlag first = register_oauth_listener("apple");
  const CancelFlag second = register_oauth_listener("apple");
  EXPECT_TRUE(first->load());
  EXPECT_FALSE(second->load());

  // The first command's late release must leave the second wait's entry in place.
  release_oauth_listener("apple", first);
  ASSERT_TRUE(cancel_other_oauth_polls("google").ok());
  EXPECT_TRUE(second->load());
}

TEST(OAuthCancelRegistry, ARegistrationReleasesItsOwnEntryOnce) {
  CancelFlag kept;
  {
    Registration registration("facebook");
    kept = registration.flag();
    registration.release();
    // Releasing never sets the flag, and a second release is harmless.
    registration.release();
  }
  EXPECT_FALSE(kept->load());
  ASSERT_TRUE(cancel_other_oauth_polls("google").ok());
  EXPECT_FALSE(kept->load()); // no entry was left to cancel
}

} // namespace
} // namespace zorlan::auth::oauth_cancel_registry
