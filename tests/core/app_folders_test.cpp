/*
 * Checks how the config, data, cache and state folders are worked out from environment variables.
 * The lookup is passed in as a function, so the tests use a map and never touch the environment of
 * the process. Only paths are compared; no folder has to exist.
 */
#include "core/app_folders.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace zorlan::core {
namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string, std::less<>>;

// Tells an unset variable (nullopt) from one set to an empty string, which the map returns as it
// is. The lambda holds the map by reference, which is enough as long as the lookup is used only
// during the call.
Result<AppFolders> folders_for(const Environment& environment) {
  return AppFolders::from_environment([&](std::string_view name) -> std::optional<std::string> {
    auto found = environment.find(name);
    if (found == environment.end()) {
      return std::nullopt;
    }
    return found->second;
  });
}

TEST(AppFolders, FollowsTheBaseDirectoryRules) {
  const std::string id(kBundleIdentifier);
  struct Case {
    std::string name;
    Environment environment;
    fs::path config;
    fs::path data;
    fs::path cache;
    fs::path state;
  };
  // Expected paths leave out the identifier, which is appended in the loop: HOME=/home/u gives
  // /home/u/.config followed by the identifier. In the mixed row only the config value is
  // absolute, so the other three fall back to the home folder one by one.
  const Case cases[] = {
      {"home only",
       {{"HOME", "/home/u"}},
       "/home/u/.config",
       "/home/u/.local/share",
       "/home/u/.cache",
       "/home/u/.local/state"},
      {"absolute XDG values win",
       {{"HOME", "/home/u"},
        {"XDG_CONFIG_HOME", "/xdg/config"},
        {"XDG_DATA_HOME", "/xdg/data"},
        {"XDG_CACHE_HOME", "/xdg/cache"},
        {"XDG_STATE_HOME", "/xdg/state"}},
       "/xdg/config",
       "/xdg/data",
       "/xdg/cache",
       "/xdg/state"},
      {"relative and empty XDG values are ignored, each on its own",
       {{"HOME", "/home/u"},
        {"XDG_CONFIG_HOME", "/xdg/config"},
        {"XDG_DATA_HOME", "relative/data"},
        {"XDG_CACHE_HOME", ""},
        {"XDG_STATE_HOME", "state"}},
       "/xdg/config",
       "/home/u/.local/share",
       "/home/u/.cache",
       "/home/u/.local/state"},
      {"USERPROFILE when HOME is missing",
       {{"USERPROFILE", "/profile"}},
       "/profile/.config",
       "/profile/.local/share",
       "/profile/.cache",
       "/profile/.local/state"},
      {"HOME before USERPROFILE",
       {{"HOME", "/home/u"}, {"USERPROFILE", "/profile"}},
       "/home/u/.config",
       "/home/u/.local/share",
       "/home/u/.cache",
       "/home/u/.local/state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto folders = folders_for(c.environment);
    ASSERT_TRUE(folders.ok()) << folders.error();
    EXPECT_EQ(folders->config, c.config / id);
    EXPECT_EQ(folders->data, c.data / id);
    EXPECT_EQ(folders->cache, c.cache / id);
    EXPECT_EQ(folders->state, c.state / id);
  }
}

TEST(AppFolders, FailsWithoutAHomeFolder) {
  // Relative XDG values do not count, so the second row is as good as empty and needs a home
  // folder just like the first.
  const Environment cases[] = {
      {},
      {{"XDG_CONFIG_HOME", "relative"}, {"XDG_DATA_HOME", "relative"}, {"XDG_CACHE_HOME", "x"}},
  };
  for (const auto& environment : cases) {
    auto folders = folders_for(environment);
    ASSERT_FALSE(folders.ok());
    EXPECT_EQ(folders.error(),
              "could not find the home folder: neither HOME nor USERPROFILE is set");
  }
}

TEST(AppFolders, UnderRootsAllThreeInOneFolder) {
  // A relative root stays relative. The identifier is spelled out here instead of taken from the
  // constant, so a change to the constant, which would move users' folders, fails this test.
  const AppFolders folders = AppFolders::under("root");
  EXPECT_EQ(folders.config, fs::path("root/config/com.corvelle.tovrin"));
  EXPECT_EQ(folders.data, fs::path("root/data/com.corvelle.tovrin"));
  EXPECT_EQ(folders.cache, fs::path("root/cache/com.corvelle.tovrin"));
  EXPECT_EQ(folders.state, fs::path("root/state/com.corvelle.tovrin"));
}

} // namespace
} // namespace zorlan::core
