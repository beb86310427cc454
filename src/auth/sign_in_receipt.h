#pragma once

// What a start command learns from its waiting thread about the browser: whether and how it
// came back. Every failed sign-in answers the interface with a `SignInCommandError` built
// from the error text and this receipt.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::auth {

enum class BrowserOutcome {
  Callback,   // the browser came back; the provider reported no cancel
  UserCancel, // the browser came back with the provider's report that the user cancelled
  Deadline,   // the wait's deadline passed first
};

// Written at most once, by the waiting thread; read by the command after that thread ended.
class SignInBrowserReceipt {
public:
  void record_callback(std::string_view provider, std::string_view error);
  void record_deadline();
  std::optional<BrowserOutcome> outcome() const;

private:
  void record(BrowserOutcome outcome);

  mutable std::mutex mutex_;
  std::optional<BrowserOutcome> outcome_;
};

struct SignInCommandError {
  std::string message;
  bool callback_received = false;
  std::string outcome; // "failed", "cancelled" or "timed_out"
  friend bool operator==(const SignInCommandError&, const SignInCommandError&) = default;
};

SignInCommandError sign_in_error(std::string message, const SignInBrowserReceipt* receipt);

// {"message":…,"callbackReceived":…,"outcome":…}
std::string to_json(const SignInCommandError& error);

} // namespace zorlan::auth
