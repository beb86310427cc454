/*
 * Checks that installed_version() reports the version in a directory's app.json only if the
 * manifest carries the expected identifier, names an executable and holds a plain three-number
 * version. Otherwise the built version passed in comes back, with no error.
 */
#include "app/config/installed_version.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorlan::app::config {
namespace {

TEST(InstalledVersion, AnInstalledCopyReportsItsManifestsVersionAndAnythingElseTheBuiltOne) {
  struct Case {
    const char* name;
    const char* manifest; // nullptr: no manifest, as in a build run in place
    const char* reported;
  };
  const Case cases[] = {
      {"installed", R"({"identifier":"com.example.app","version":"3.2.0","executable":"app"})",
       "3.2.0"},
      {"run in place", nullptr, "3.1.1"},
      {"another application",
       R"({"identifier":"com.example.other","version":"3.2.0","executable":"app"})", "3.1.1"},
      {"not three numbers",
       R"({"identifier":"com.example.app","version":"3.2","executable":"app"})", "3.1.1"},
      {"a pre-release",
       R"({"identifier":"com.example.app","version":"3.2.0-rc.1","executable":"app"})", "3.1.1"},
      {"no executable named", R"({"identifier":"com.example.app","version":"3.2.0"})", "3.1.1"},
      {"not JSON", "3.2.0", "3.1.1"},
  };
  for (const Case& c : cases) {
    // Each case gets its own directory; a shared one would still hold an earlier manifest when
    // "run in place", which writes none, is checked.
    test::TempDir dir;
    if (c.manifest != nullptr) {
      test::write_text(dir / "app.json", c.manifest);
    }
    EXPECT_EQ(installed_version(dir.path(), "com.example.app", "3.1.1"), c.reported) << c.name;
  }
}

} // namespace
} // namespace zorlan::app::config
