#include "shell/engine_environment.h"

#include "core/log.h"
#include "shell/engine_flags.h"
#include "shell/graphics_probe.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <string>
#include <unistd.h>

namespace zorlan::shell {

EngineEnvironment EngineEnvironment::prepare() {
  // The renderer sandbox stays on for every user but root: the engine refuses to start at all
  // as root with it (it exits), so only there it is turned off, and the log says so.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    core::log_line("shell", "running as root: the web engine's renderer sandbox is off");
  }
  std::optional<std::string> user_engine_flags;
  if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    user_engine_flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          QByteArray::fromStdString(engine_flags_for(user_engine_flags)));
  const GraphicsFacts graphics = read_graphics_facts();
  if (auto backend = scene_graph_backend_for(graphics)) {
    qputenv("QT_QUICK_BACKEND", QByteArray::fromStdString(*backend));
  }
  EngineEnvironment environment;
  if (const auto gl_integration = gl_integration_for(graphics)) {
    qputenv("QT_XCB_GL_INTEGRATION", QByteArray::fromStdString(*gl_integration));
    environment.gl_integration_set_ = true;
  }
  return environment;
}

void EngineEnvironment::after_application_made() const {
  if (gl_integration_set_) {
    // Qt chose its integration while the application object was made and keeps it; programs
    // we open must not inherit the choice.
    qunsetenv("QT_XCB_GL_INTEGRATION");
  }
}

} // namespace zorlan::shell
