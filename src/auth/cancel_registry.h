#pragma once

// Ends sign-in waits that are no longer wanted: a provider's newer sign-in ends its older wait,
// and a finished sign-in ends the waits of the other providers. One process-wide map from
// provider name to the cancel flag of that provider's running wait.

#include "core/result.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace zorlan::auth {

// Shared by the registry entry, the start command and its waiting thread; compared by
// identity. Only ever set, never cleared.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

namespace oauth_cancel_registry {

// A new flag for `provider`; the flag it replaces, if any, is set.
CancelFlag register_oauth_listener(std::string_view provider);
// Removes `provider`'s entry only when it still holds `flag`. Never sets a flag.
void release_oauth_listener(std::string_view provider, const CancelFlag& flag);
// Sets and removes the flags of every provider other than `provider` (trimmed; exact match).
core::Status cancel_other_oauth_polls(std::string_view provider);
// Sets and removes every flag: the application is quitting, and a wait must not hold it.
void cancel_all_oauth_polls();

// Releases its entry when it goes out of scope, so no failure path leaves one behind.
class Registration {
public:
  explicit Registration(std::string_view provider);
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  const CancelFlag& flag() const { return flag_; }
  void release();

private:
  std::string provider_;
  CancelFlag flag_;
  bool released_ = false;
};

} // namespace oauth_cancel_registry
} // namespace zorlan::auth
