/*
 * Checks which window may call which plugin command, and which addresses may be opened. A
 * capability ties window labels to a set of resolved command names; the first tests fix those
 * sets, and the access test then runs a table of commands against known and unknown labels. Its
 * expected results come from granted_to(), a small model written apart from the capabilities, so a
 * mistake in one shows up against the other. Names without the exact "plugin:" prefix are not
 * subject to these grants.
 */
#include "app/config/capabilities.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorlan::app::config {
namespace {

// The order matters, because the list is compared as a vector with the shell capability's windows.
// granted_to() uses it too, so a window added here is expected to have the shell grants
// throughout.
const std::vector<std::string> kShellWindows = {"main", "pet", "reminder", "report", "screensaver"};
const std::vector<std::string> kLabels = {"main",        "pet", "reminder",          "report",
                                          "screensaver", "ask", "assistant-tutorial"};
// Labels no capability names, including near misses of real ones.
const std::vector<std::string> kUnknownLabels = {"settings", "",     "Main",
                                                 "main ",    "ask*", "assistant"};

// An unknown identifier throws, which fails the test that asked and names the capability, instead
// of returning a reference to nothing.
const Capability& capability(std::string_view identifier) {
  for (const Capability& c : capabilities()) {
    if (c.identifier == identifier) {
      return c;
    }
  }
  throw std::runtime_error("no capability " + std::string(identifier));
}

// The shell and ask sets differ in size by nine, 104 against 95, and the next test names those
// nine commands.
TEST(Capabilities, ResolveToTheirWindowsAndCommandCounts) {
  ASSERT_EQ(capabilities().size(), 3u);
  EXPECT_EQ(capability("shell").windows, kShellWindows);
  EXPECT_EQ(capability("shell").commands.size(), 104u);
  EXPECT_EQ(capability("ask").windows, std::vector<std::string>{"ask"});
  EXPECT_EQ(capability("ask").commands.size(), 95u);
  EXPECT_EQ(capability("tutorial").windows, std::vector<std::string>{"assistant-tutorial"});
  EXPECT_EQ(capability("tutorial").commands.size(), 4u);
}

TEST(Capabilities, ShellCommandsPerServiceAndAskIsTheShellSetLessItsExtras) {
  std::map<std::string, int> per_service;
  for (const std::string& name : capability("shell").commands) {
    ASSERT_TRUE(name.starts_with("plugin:")) << name;
    const auto bar = name.find('|');
    ASSERT_NE(bar, std::string::npos) << name;
    // "plugin:" is seven characters long, so the service name starts at 7 and ends before the bar.
    // In "plugin:tray|set_icon" the bar is at 11, which gives the four characters "tray".
    ++per_service[name.substr(7, bar - 7)];
  }
  // These counts add up to 104, the size checked for the shell set, so adding or removing a shell
  // command means changing both places.
  const std::map<std::string, int> expected = {
      {"app", 8},     {"dialog", 2},  {"event", 4},   {"image", 5},     {"menu", 22},
      {"opener", 2},  {"path", 8},    {"process", 1}, {"resources", 1}, {"tray", 12},
      {"updater", 4}, {"webview", 4}, {"window", 31}};
  EXPECT_EQ(per_service, expected);

  // This collects only what ask lacks, not what it might have beyond the shell. The sizes settle
  // that: 104 less these nine leaves 95 shared names, which is the whole ask set.
  std::set<std::string, std::less<>> shell_only;
  for (const std::string& name : capability("shell").commands) {
    if (!capability("ask").commands.contains(name)) {
      shell_only.insert(name);
    }
  }
  const std::set<std::string, std::less<>> expected_shell_only = {
      "plugin:dialog|message",
      "plugin:dialog|open",
      "plugin:process|restart",
      "plugin:updater|check",
      "plugin:updater|download",
      "plugin:updater|install",
      "plugin:updater|download_and_install",
      "plugin:window|set_badge_count",
      "plugin:window|set_overlay_icon"};
  EXPECT_EQ(shell_only, expected_shell_only);
}

// The first three levels nest, each adding windows to the one before: the five shell windows, then
// ask, then the tutorial.
enum class Granted { Shell, ShellAndAsk, Everywhere, Nowhere };

// A label outside the seven known ones yields false at each level, including Everywhere, which
// therefore means every window that has a capability.
bool granted_to(Granted granted, const std::string& label) {
  const bool shell = std::ranges::find(kShellWindows, label) != kShellWindows.end();
  switch (granted) {
  case Granted::Shell:
    return shell;
  case Granted::ShellAndAsk:
    return shell || label == "ask";
  case Granted::Everywhere:
    return shell || label == "ask" || label == "assistant-tutorial";
  case Granted::Nowhere:
    return false;
  }
  // Reached only by a value outside the four enumerators; it gives the function a result on that
  // path too.
  return false;
}

TEST(PluginAccess, FollowsTheCallingWindowsGrants) {
  struct Case {
    const char* command;
    Granted granted;
  };
  // Several rows are close neighbours with different grants: set_badge_count is granted to the
  // shell but set_badge_label to no window, and open_url is granted where open_path is not. The
  // last rows keep the "plugin:" prefix but match no granted name, so they must be refused rather
  // than passed as program commands.
  const Case cases[] = {
      {"plugin:updater|check", Granted::Shell},
      {"plugin:updater|download_and_install", Granted::Shell},
      {"plugin:process|restart", Granted::Shell},
      {"plugin:dialog|message", Granted::Shell},
      {"plugin:dialog|open", Granted::Shell},
      {"plugin:window|set_badge_count", Granted::Shell},
      {"plugin:window|set_overlay_icon", Granted::Shell},
      {"plugin:window|start_dragging", Granted::ShellAndAsk},
      {"plugin:window|internal_toggle_maximize", Granted::ShellAndAsk},
      {"plugin:window|inner_size", Granted::ShellAndAsk},
      {"plugin:window|scale_factor", Granted::ShellAndAsk},
      {"plugin:app|version", Granted::ShellAndAsk},
      {"plugin:app|framework_version", Granted::ShellAndAsk},
      {"plugin:opener|open_url", Granted::ShellAndAsk},
      {"plugin:path|resolve_directory", Granted::ShellAndAsk},
      {"plugin:resources|close", Granted::ShellAndAsk},
      {"plugin:menu|set_as_windows_menu_for_nsapp", Granted::ShellAndAsk},
      {"plugin:tray|set_icon_with_as_template", Granted::ShellAndAsk},
      {"plugin:webview|internal_toggle_devtools", Granted::ShellAndAsk},
      {"plugin:event|listen", Granted::Everywhere},
      {"plugin:event|unlisten", Granted::Everywhere},
      {"plugin:event|emit", Granted::Everywhere},
      {"plugin:event|emit_to", Granted::Everywhere},
      // Window changes go through the program's own commands instead.
      {"plugin:window|set_size", Granted::Nowhere},
      {"plugin:window|set_position", Granted::Nowhere},
      {"plugin:window|show", Granted::Nowhere},
      {"plugin:window|close", Granted::Nowhere},
      {"plugin:window|set_badge_label", Granted::Nowhere},
      {"plugin:webview|create_webview", Granted::Nowhere},
      {"plugin:autostart|enable", Granted::Nowhere},
      {"plugin:autostart|is_enabled", Granted::Nowhere},
      {"plugin:app|hide", Granted::Nowhere},
      {"plugin:dialog|save", Granted::Nowhere},
      {"plugin:opener|open_path", Granted::Nowhere},
      {"plugin:opener|default_urls", Granted::Nowhere},
      {"plugin:process|exit", Granted::Nowhere},
      // Service names lose their "core:" prefix, and names match exactly.
      {"plugin:core:window|inner_size", Granted::Nowhere},
      {"plugin:window|Inner_size", Granted::Nowhere},
      {"plugin:window|inner_size ", Granted::Nowhere},
      {"plugin:window|", Granted::Nowhere},
      {"plugin:", Granted::Nowhere},
  };
  // Seven known and six unknown labels give thirteen checks for each command. The unknown ones
  // matter most for Everywhere: "assistant-tutorial" may listen to events, but "assistant" and
  // "ask*" may not.
  std::vector<std::string> labels = kLabels;
  labels.insert(labels.end(), kUnknownLabels.begin(), kUnknownLabels.end());
  for (const Case& c : cases) {
    for (const std::string& label : labels) {
      auto access = check_plugin_access(c.command, label);
      if (granted_to(c.granted, label)) {
        EXPECT_TRUE(access.ok()) << c.command << " in " << label;
      } else {
        // The error may only be read from a failed result, so an unexpected success ends the test
        // here.
        ASSERT_FALSE(access.ok()) << c.command << " in " << label;
        EXPECT_EQ(access.error(), std::string("Command ") + c.command + " not allowed by ACL");
      }
    }
  }
}

// The prefix is compared with case: "Plugin:window|set_size" counts as a program command and
// passes, while "plugin:window|set_size" is refused in the table above. The empty name passes as
// well, so success here does not mean that such a command exists.
TEST(PluginAccess, ProgramCommandsPassInEveryWindow) {
  std::vector<std::string> labels = kLabels;
  labels.insert(labels.end(), kUnknownLabels.begin(), kUnknownLabels.end());
  for (const char* command : {"get_settings", "set_window_size", "Plugin:window|set_size", ""}) {
    for (const std::string& label : labels) {
      EXPECT_TRUE(check_plugin_access(command, label).ok()) << command << " in " << label;
    }
  }
}

// Web addresses need both slashes after the colon, so "http:example.com" and "https:/example.com"
// fail, while mail and phone addresses need only the colon, which "mailto" lacks. The scheme must
// begin at the first character, which rules out a leading space and "xhttps".
TEST(OpenerUrlScope, AllowsMailPhoneAndWebAddressesOnly) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a/b?c=d#e", true},
      {"http://localhost:1420/", true},
      {"mailto:team@example.com?subject=Hi", true},
      {"tel:+1-555-0100", true},
      // URL schemes are case-insensitive; the rest of the address is not touched.
      {"HTTPS://Example.com/Path", true},
      {"Http://example.com", true},
      {"MAILTO:team@example.com", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x</p>", false},
      {"ftp://example.com", false},
      {"smb://host/share", false},
      {"http:example.com", false},
      {"https:/example.com", false},
      {"xhttps://example.com", false},
      {" https://example.com", false},
      {"mailto", false},
      {"example.com", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto scope = check_opener_url_scope(c.url);
    if (c.allowed) {
      EXPECT_TRUE(scope.ok()) << c.url;
    } else {
      ASSERT_FALSE(scope.ok()) << c.url;
      // The message repeats the address as it was given, with its case and spaces unchanged.
      EXPECT_EQ(scope.error(), std::string("Not allowed to open url ") + c.url);
    }
  }
}

} // namespace
} // namespace zorlan::app::config
