#pragma once

// The sequence the three start commands share once their configuration has been checked:
// register the cancel flag, bind the listener, make the state, open the browser on the
// provider's page and wait for the callback. The wait blocks its thread for up to 180 seconds:
// callers run on the blocking pool, never on the runtime pool.

#include "auth/callback_wait.h"
#include "auth/cancel_registry.h"
#include "auth/loopback_listener.h"
#include "auth/random_token.h"
#include "auth/sign_in_receipt.h"
#include "core/clock.h"
#include "core/result.h"
#include "platform/opener.h"

#include <cstdint>
#include <exception>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::auth {

struct SignInEnvironment {
  core::Clock& clock;
  platform::Opener& opener;
  std::string language; // the display locale when the command started
  // The browser came back to the listener (see CallbackWait); may be empty.
  std::function<void()> browser_returned = {};
};

// A start command's answer: the credential; nullopt when a newer sign-in cancelled the wait;
// or the error record.
template <class T> using SignInAnswer = core::Result<std::optional<T>, SignInCommandError>;

template <class T>
SignInAnswer<T> to_answer(core::Result<std::optional<T>> result,
                          const SignInBrowserReceipt& receipt) {
  if (!result) {
    return core::err_with(sign_in_error(std::move(result).error(), &receipt));
  }
  return std::move(result).value();
}

// The page the browser opens, for the listener's port and the state; the error is the text the
// command fails with.
using BrowserUrl =
    std::function<core::Result<std::string>(std::uint16_t port, const std::string& state)>;

template <class T> using CallbackWaitFn = core::Result<std::optional<T>> (*)(CallbackWait);

// The callback's success value, nullopt when cancelled, or the error text. The registry entry is
// released and the listener closed on every path. Blocks the calling thread while it waits.
template <class T>
core::Result<std::optional<T>>
run_browser_sign_in(const SignInEnvironment& env, const CallbackProvider& provider,
                    std::string_view abnormal_end, const BrowserUrl& browser_url,
                    CallbackWaitFn<T> wait_for_callback,
                    std::shared_ptr<SignInBrowserReceipt> receipt) {
  oauth_cancel_registry::Registration registration(provider.name);
  auto listener = bind_loopback_listener();
  if (!listener) {
    return core::err(
        fmt::format("Failed to bind the local OAuth callback port: {}", listener.error()));
  }
  std::string state = generate_random_token();
  auto url = browser_url(listener->port, state);
  if (!url) {
    return core::err(std::move(url).error());
  }
  if (auto opened = env.opener.open_url(*url); !opened) {
    // The listener closes as this returns: no wait was started for a page never shown.
    return core::err(fmt::format("Failed to open the system browser: {}", opened.error()));
  }
  // The browser's request waits in the listener's queue until the wait takes it. The wait holds
  // this thread for up to 180 seconds, so the commands run on the blocking pool.
  core::Result<std::optional<T>> result = core::err(std::string());
  try {
    result = wait_for_callback(CallbackWait{std::move(listener->socket), std::move(state),
                                            registration.flag(), env.language, std::move(receipt),
                                            &env.clock, env.browser_returned});
  } catch (const std::exception& e) {
    result = core::err(fmt::format(fmt::runtime(abnormal_end), e.what()));
  }
  registration.release();
  return result;
}

} // namespace zorlan::auth
