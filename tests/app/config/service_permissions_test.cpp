/*
 * Checks how resolve_permission() turns a permission identifier into the list of plugin commands
 * it grants, for single permissions, for sets and for the combined core set. A known permission
 * that grants no command gives an empty list, while an unknown one is an error.
 */
#include "app/config/service_permissions.h"

#include <gtest/gtest.h>

namespace zorlan::app::config {
namespace {

using Names = std::vector<std::string>;

TEST(ServicePermissions, ResolvesSinglePermissionsAndSets) {
  struct Case {
    const char* identifier;
    Names expected;
  };
  // Lists are compared in order. "core:" disappears from the service name and hyphens become
  // underscores, so "core:window:allow-start-dragging" gives "plugin:window|start_dragging".
  const Case cases[] = {
      {"core:window:allow-start-dragging", {"plugin:window|start_dragging"}},
      {"core:window:allow-set-overlay-icon", {"plugin:window|set_overlay_icon"}},
      {"process:allow-restart", {"plugin:process|restart"}},
      {"autostart:allow-is-enabled", {"plugin:autostart|is_enabled"}},
      // The default-urls permission only carries the URL scope.
      {"opener:default", {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"}},
      {"opener:allow-default-urls", {}},
      {"core:event:default",
       {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
        "plugin:event|emit_to"}},
  };
  for (const Case& c : cases) {
    auto resolved = resolve_permission(c.identifier);
    ASSERT_TRUE(resolved.ok()) << c.identifier << ": " << resolved.error();
    EXPECT_EQ(*resolved, c.expected) << c.identifier;
  }
}

TEST(ServicePermissions, CoreDefaultIsTheNineCoreSets) {
  auto resolved = resolve_permission("core:default");
  ASSERT_TRUE(resolved.ok());
  // app 8, event 4, image 5, menu 22, path 8, resources 1, tray 12, webview 4, window 28.
  EXPECT_EQ(resolved->size(), 92u);
}

TEST(ServicePermissions, RefusesUnknownServicesAndSets) {
  // These fail for different reasons: "window:allow-set-size" lacks its "core:" prefix,
  // "core:window:allow-" names no command, and "core:default:extra" has a part too many.
  for (const char* identifier :
       {"default", "notify:default", "window:allow-set-size", "core:window:admin",
        "core:window:allow-", "core:default:extra", ""}) {
    auto resolved = resolve_permission(identifier);
    ASSERT_FALSE(resolved.ok()) << identifier;
    EXPECT_EQ(resolved.error(), std::string("unknown permission ") + identifier);
  }
}

} // namespace
} // namespace zorlan::app::config
