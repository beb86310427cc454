#pragma once

// An in-memory launch-at-login registration that records its calls; each operation can be made
// to fail with a text of the test's choosing.

#include "platform/launch_at_login.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

class FakeLaunchAtLogin final : public platform::LaunchAtLogin {
public:
  bool registered = false;
  // What the registration starts; enable() writes the current form.
  std::vector<std::string> arguments{"corvelle", "--autostart"};
  // When false, enable() succeeds but the registration stays as it was.
  bool enable_takes_effect = true;
  std::optional<std::string> fail_is_enabled;
  std::optional<std::string> fail_enable;
  std::optional<std::string> fail_disable;
  std::optional<std::string> fail_arguments;
  // Runs at the start of enable() and disable(), to look at the rest of the application then.
  std::function<void()> on_write;
  std::vector<std::string> calls;

  core::Result<bool> is_enabled() override {
    calls.emplace_back("is_enabled");
    if (fail_is_enabled) {
      return core::err(*fail_is_enabled);
    }
    return registered;
  }

  core::Status enable() override {
    calls.emplace_back("enable");
    if (on_write) {
      on_write();
    }
    if (fail_enable) {
      return core::err(*fail_enable);
    }
    if (enable_takes_effect) {
      registered = true;
      arguments = {"corvelle", "--autostart"};
    }
    return {};
  }

  core::Status disable() override {
    calls.emplace_back("disable");
    if (on_write) {
      on_write();
    }
    if (fail_disable) {
      return core::err(*fail_disable);
    }
    registered = false;
    return {};
  }

  core::Result<std::vector<std::string>> registered_arguments() override {
    calls.emplace_back("registered_arguments");
    if (fail_arguments) {
      return core::err(*fail_arguments);
    }
    return arguments;
  }
};

} // namespace zorlan::test
