// A page refuses an oversized call before it leaves the renderer. That must never refuse a
// call the native side would accept, and must hold every large command to its own limit.

#include "app/commands/args_limit.h"
#include "app/commands/command_table.h"
#include "app/commands/page_call_limits.h"
#include "core/json.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::app::commands {
namespace {

constexpr std::string_view kWindows[] = {
    "main", "pet", "ask", "reminder", "screensaver", "assistant-tutorial", "report"};

struct PageLimits {
  core::json::Value json;

  // The lookup the page makes: the command's own entry, else the plugin or default limit.
  std::uint64_t of(std::string_view command) const {
    if (const auto* own = json.find("commands")->find(command)) {
      return own->as_uint();
    }
    return json.find(command.starts_with("plugin:") ? "plugin" : "default")->as_uint();
  }
};

PageLimits limits_of(std::string_view window) {
  auto parsed = core::json::parse(page_call_limits_json(window));
  EXPECT_TRUE(parsed) << window;
  return {parsed ? *parsed : core::json::Value()};
}

bool may_call(const CommandSpec& spec, std::string_view window) {
  return spec.callers == kAnyWindow || (spec.callers & window_bit(window)) != 0;
}

TEST(PageCallLimits, EveryCallerGetsAtLeastTheNativeLimitOfEachCommand) {
  for (std::string_view window : kWindows) {
    const PageLimits page = limits_of(window);
    for (const CommandSpec& spec : command_table()) {
      const std::uint64_t native = effective_args_limit(spec.max_args_bytes);
      if (may_call(spec, window)) {
        EXPECT_EQ(page.of(spec.name), native) << window << " " << spec.name;
      } else {
        // Refused natively by caller whatever its size; the page keeps such calls small.
        EXPECT_EQ(page.of(spec.name), kDefaultArgsLimit) << window << " " << spec.name;
      }
    }
    for (std::string_view plugin :
         {"plugin:event|emit", "plugin:event|emit_to", "plugin:dialog|message"}) {
      EXPECT_EQ(page.of(plugin), plugin_args_limit(plugin)) << window << " " << plugin;
    }
  }
}

TEST(PageCallLimits, LargeCommandsOfOtherWindowsStaySmallInThisOne) {
  // At least one command with a large limit is closed to the pet window, or this test proves
  // nothing about callers.
  bool seen = false;
  const PageLimits pet = limits_of("pet");
  for (const CommandSpec& spec : command_table()) {
    if (!may_call(spec, "pet") && effective_args_limit(spec.max_args_bytes) > kDefaultArgsLimit) {
      seen = true;
      EXPECT_EQ(pet.json.find("commands")->find(spec.name), nullptr) << spec.name;
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(limits_of("main").of("save_settings"), 1 * kMiB);
}

} // namespace
} // namespace zorlan::app::commands
