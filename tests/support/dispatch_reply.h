#pragma once

// One command call through the dispatcher, with the runtime's queued work run to the end.

#include "app/commands/dispatcher.h"
#include "core/executor.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

namespace zorlan::test {

// The call's reply; a call that never answers fails the test.
inline app::commands::Reply dispatch_and_run(app::commands::Dispatcher& dispatcher,
                                             core::ManualExecutor& runtime,
                                             app::commands::Invocation invocation) {
  const std::string name = invocation.name;
  std::optional<app::commands::Reply> reply;
  dispatcher.dispatch(std::move(invocation), [&](app::commands::Reply r) { reply = std::move(r); });
  runtime.run_all();
  EXPECT_TRUE(reply.has_value()) << name << " gave no reply";
  return reply.value_or(app::commands::Reply{false, "no reply"});
}

} // namespace zorlan::test
