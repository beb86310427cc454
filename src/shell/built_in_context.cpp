/*
 * Runs the configuration, permission and page table code once on a thread with a larger stack and
 * hands back the table. The first two calls are made for their effect alone, as their results are
 * dropped.
 */
#include "shell/built_in_context.h"

#include "app/config/app_config.h"
#include "app/config/capabilities.h"
#include "shell/large_stack_thread.h"

#include <cstddef>
#include <optional>

namespace zorlan::shell {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

} // namespace

core::Result<app::web::EmbeddedAssets> build_built_in_context() {
  std::optional<app::web::EmbeddedAssets> page;
  if (auto built = run_on_large_stack_thread(kContextThreadStack,
                                             [&] {
                                               (void)app::config::app_config();
                                               (void)app::config::check_plugin_access(
                                                   "plugin:app|version", "main");
                                               page.emplace(app::web::embedded_web_assets());
                                             });
      !built) {
    return core::err(built.error());
  }
  // The lambda filled page through a reference, so it is read only after the error check above.
  return std::move(*page);
}

} // namespace zorlan::shell
