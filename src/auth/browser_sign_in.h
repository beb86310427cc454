#pragma once

// The sequence the three start commands share once their configuration has been checked:
// register the cancel flag, bind the listener, make the state, open the browser on the
// provider's page and wait for the callback on a thread of its own.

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
#include <future>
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
// released and the listener closed on every path.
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
  auto abnormal = [&](const std::exception& e) {
    return core::err(fmt::format(fmt::runtime(abnormal_end), e.what()));
  };

  // Each wait holds a thread of its own for up to 180 seconds, apart from the runtime pool.
  std::future<core::Result<std::optional<T>>> waiting;
  try {
    waiting = std::async(
        std::launch::async,
        [wait_for_callback,
         wait = CallbackWait{std::move(listener->socket), std::move(state), registration.flag(),
                             env.language, receipt, &env.clock, env.browser_returned}]() mutable {
          return wait_for_callback(std::move(wait));
        });
  } catch (const std::exception& e) {
    return abnormal(e);
  }

  if (auto opened = env.opener.open_url(*url); !opened) {
    registration.flag()->store(true);
    registration.release();
    // Leaving this scope joins the thread, which sees its flag within one pass.
    return core::err(fmt::format("Failed to open the system browser: {}", opened.error()));
  }
  core::Result<std::optional<T>> result = core::err(std::string());
  try {
    result = waiting.get();
  } catch (const std::exception& e) {
    result = abnormal(e);
  }
  registration.release();
  return result;
}

} // namespace zorlan::auth
