#include "shell/built_in_context.h"

#include "app/config/app_config.h"
#include "app/config/capabilities.h"

#include <QThread>
#include <cstddef>
#include <memory>

namespace zorlan::shell {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

} // namespace

std::optional<app::web::EmbeddedAssets> build_built_in_context() {
  std::optional<app::web::EmbeddedAssets> page;
  bool context_built = false;
  std::unique_ptr<QThread> context_thread(QThread::create([&] {
    (void)app::config::app_config();
    (void)app::config::check_plugin_access("plugin:app|version", "main");
    page.emplace(app::web::embedded_web_assets());
    context_built = true;
  }));
  context_thread->setStackSize(kContextThreadStack);
  context_thread->start();
  context_thread->wait();
  if (!context_built) {
    return std::nullopt;
  }
  return page;
}

} // namespace zorlan::shell
