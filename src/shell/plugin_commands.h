#pragma once

// The desktop's own services that pages call as "plugin:<service>|<command>": checked against
// the window grants first, then answered with Qt. Commands no page uses are refused like
// ungranted ones.

#include "app/commands/reply.h"
#include "shell/page_dialogs.h"
#include "shell/qt_pointer.h"
#include "windows/window_move.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace zorlan::shell {

class ShellContext;

class PluginCommands {
public:
  using ReplyFn = std::function<void(app::commands::Reply)>;
  using RestartFn = std::function<void()>;

  PluginCommands(ShellContext& context, RestartFn restart)
      : context_(context), restart_(std::move(restart)) {}

  void handle(const QString& caller, const QString& name, const QString& args_json, ReplyFn reply);

private:
  // Made on first use: the window system is not ready while the shell is being built.
  windows::WindowMove& window_move();

  ShellContext& context_;
  RestartFn restart_;
  std::uint64_t next_listener_id_ = 1;
  QtPointer pointer_;
  std::optional<windows::WindowMove> window_move_;
  PageDialogs dialogs_;
};

} // namespace zorlan::shell
