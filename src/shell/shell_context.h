#pragma once

// What the shell's parts share: the application handle, the dispatcher and the windows.

namespace zorlan::app {
class App;
namespace commands {
class Dispatcher;
}
} // namespace zorlan::app

#include <filesystem>

namespace zorlan::shell {

class PluginCommands;
class WindowRegistry;

class ShellContext {
public:
  virtual ~ShellContext() = default;
  virtual app::App& app() = 0;
  virtual app::commands::Dispatcher& dispatcher() = 0;
  virtual PluginCommands& plugins() = 0;
  virtual WindowRegistry& windows() = 0;
  // The folder of packaged resources (its "frontend-assets" holds the interface's media).
  virtual const std::filesystem::path& resources_dir() = 0;
};

} // namespace zorlan::shell
