/*
 * Records how the browser part of a sign-in ended and turns that into the error given to the
 * interface. Both record functions go through record(), where the first outcome wins and the mutex
 * guards it between threads. sign_in_error maps the outcome to its fields, and to_json writes them
 * out.
 */
#include "auth/sign_in_receipt.h"

#include "core/json_writer.h"

namespace zorlan::auth {

void SignInBrowserReceipt::record_callback(std::string_view provider, std::string_view error) {
  // "user_cancelled_authorize" counts as a cancel only for "apple"; from another provider it is
  // recorded as Callback, as is an empty error.
  const bool user_cancel =
      error == "access_denied" || (provider == "apple" && error == "user_cancelled_authorize");
  record(user_cancel ? BrowserOutcome::UserCancel : BrowserOutcome::Callback);
}

void SignInBrowserReceipt::record_deadline() {
  record(BrowserOutcome::Deadline);
}

void SignInBrowserReceipt::record(BrowserOutcome outcome) {
  std::lock_guard lock(mutex_);
  if (!outcome_) {
    outcome_ = outcome;
  }
}

std::optional<BrowserOutcome> SignInBrowserReceipt::outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

SignInCommandError sign_in_error(std::string message, const SignInBrowserReceipt* receipt) {
  const auto outcome = receipt != nullptr ? receipt->outcome() : std::nullopt;
  // A null receipt and one without an outcome are treated alike: the sign-in failed before the
  // browser came back or the deadline passed.
  if (!outcome) {
    return {std::move(message), false, "failed"};
  }
  switch (*outcome) {
  case BrowserOutcome::Callback:
    return {std::move(message), true, "failed"};
  case BrowserOutcome::UserCancel:
    return {std::move(message), true, "cancelled"};
  // Leaves the switch for the final return, the one outcome reported as "timed_out".
  case BrowserOutcome::Deadline:
    break;
  }
  return {std::move(message), false, "timed_out"};
}

std::string to_json(const SignInCommandError& error) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("message");
  w.string(error.message);
  w.key("callbackReceived");
  w.boolean(error.callback_received);
  w.key("outcome");
  w.string(error.outcome);
  w.end_object();
  return out;
}

} // namespace zorlan::auth
