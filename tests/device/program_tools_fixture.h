#pragma once

// The program tools as the main page calls them: through the table, on the blocking lane, with
// a program table the test chooses and grants stored before the first call.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "device/device_access.h"
#include "device/program_tool_commands.h"
#include "device_fixture.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>
#include <ostream>

namespace zorlan::test {

// A command's answer, printed readably when a test fails.
struct Answer {
  bool ok = false;
  std::string json;
  friend bool operator==(const Answer&, const Answer&) = default;
  friend void PrintTo(const Answer& answer, std::ostream* out) {
    *out << (answer.ok ? "ok " : "refused ") << answer.json;
  }
};

class ProgramToolsFixture : public DeviceFixture {
protected:
  explicit ProgramToolsFixture(device::ProgramTable programs = {})
      : state_(fixture_.manage(app::Settings{})),
        dispatcher_(fixture_.app(), runtime_, app::commands::command_table(), &blocking_) {
    EXPECT_TRUE(device::bind_program_tool_commands(dispatcher_, std::move(programs)).ok());
  }

  Answer call(std::string name, std::string body, std::string window = "main") {
    std::optional<app::commands::Reply> reply;
    dispatcher_.dispatch({std::move(name), std::move(window), std::move(body)},
                         [&](app::commands::Reply r) { reply = std::move(r); });
    EXPECT_EQ(runtime_.run_all(), 0U) << "ran on the runtime lane";
    blocking_.run_all();
    return reply ? Answer{reply->ok, reply->json} : Answer{false, "no reply"};
  }
  // What a new launch would find: the stored record, read again from the file.
  void forget_stored_access() {
    auto guard = state_.device_access.lock();
    ASSERT_TRUE(guard);
    (**guard).reset();
  }
  void store_access(const device::DeviceAccess& access) {
    ASSERT_TRUE(device::save_device_access(fixture_.folders().config, access).ok());
    forget_stored_access();
  }

  AppFixture fixture_;
  app::AppState& state_;
  core::ManualExecutor runtime_;
  core::ManualExecutor blocking_;
  app::commands::Dispatcher dispatcher_;
};

// A JSON string's text, for building expected bodies.
inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out + "\"";
}

} // namespace zorlan::test
