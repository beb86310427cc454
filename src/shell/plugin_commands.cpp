/*
 * Answers the plugin commands a page sends. Each call passes the same gates in order: the caller's
 * grant, the size limit on the arguments, JSON parsing, and then a chain of branches on the
 * command's name. Simple queries reply before the method returns, while dialogs and the update
 * check take the reply callback with them and answer later. Listener numbers, the window mover and
 * the record of open dialogs are kept between calls.
 */
#include "shell/plugin_commands.h"

#include "app/app.h"
#include "app/commands/args_limit.h"
#include "app/commands/plugin_args.h"
#include "app/config/app_config.h"
#include "app/config/capabilities.h"
#include "app/native_events.h"
#include "core/executor.h"
#include "core/json.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/main_thread.h"
#include "shell/qt_opener.h"
#include "shell/shell_context.h"
#include "shell/web_window.h"
#include "shell/window_registry.h"
#include "updates/update_service.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <chrono>
#include <fmt/format.h>
#include <memory>

namespace zorlan::shell {
namespace json = core::json;
namespace plugin_args = app::commands::plugin_args;
using app::commands::reject;
using app::commands::Reply;
using app::commands::resolve;
using app::commands::resolve_null;

namespace {

std::string json_text(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

// Passes the length along, because a string_view need not end in a null character.
QString to_qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The user's pictures or videos folder (as their desktop names it) when it exists, else home.
QString start_folder_path(plugin_args::StartFolder folder) {
  const auto location =
      folder == plugin_args::StartFolder::pictures ? QStandardPaths::PicturesLocation
      : folder == plugin_args::StartFolder::videos ? QStandardPaths::MoviesLocation
                                                   : QStandardPaths::HomeLocation;
  const QString path = QStandardPaths::writableLocation(location);
  return !path.isEmpty() && QFileInfo(path).isDir() ? path : QDir::homePath();
}

// Turns the page's options into what the file dialog takes. A filter named Images with the
// extensions png and jpg becomes "Images (*.png *.jpg)", the form Qt's name filters expect.
OpenRequest open_request(const plugin_args::DialogOpen& options) {
  OpenRequest request;
  for (const plugin_args::FileFilter& filter : options.filters) {
    QStringList patterns;
    for (const std::string& extension : filter.extensions) {
      patterns.append(QStringLiteral("*.") + to_qt(extension));
    }
    request.filters.append(
        QStringLiteral("%1 (%2)").arg(to_qt(filter.name), patterns.join(QLatin1Char(' '))));
  }
  request.title = to_qt(options.title);
  request.directory = options.directory;
  request.multiple = options.multiple;
  request.start_folder = start_folder_path(plugin_args::start_folder(options));
  return request;
}

MessageRequest message_request(const plugin_args::DialogMessage& message) {
  return MessageRequest{
      .message = to_qt(message.message),
      .title = to_qt(message.title),
      .kind = to_qt(message.kind),
      .ok_label = to_qt(message.ok_label),
      .cancel_label = to_qt(message.cancel_label),
  };
}

} // namespace

windows::WindowMove& PluginCommands::window_move() {
  if (!window_move_) {
    // The mover is given the pointer_ member, which is declared before window_move_ and is
    // therefore destroyed after it.
    window_move_.emplace(context_.app().window_system(), pointer_);
  }
  return *window_move_;
}

void PluginCommands::handle(const QString& caller, const QString& name, const QString& args_json,
                            ReplyFn reply) {
  const std::string command = name.toStdString();
  // The grant comes first, so the arguments of a command the caller may not use are neither
  // measured nor parsed.
  if (auto allowed = app::config::check_plugin_access(command, caller.toStdString()); !allowed) {
    reply(reject(allowed.error()));
    return;
  }
  // The UTF-16 length is a lower bound of the UTF-8 size: refuse before converting, then check
  // the exact size.
  const std::size_t limit = app::commands::plugin_args_limit(command);
  if (static_cast<std::size_t>(args_json.size()) > limit) {
    reply(reject(app::commands::args_too_large_text(command, limit)));
    return;
  }
  const std::string args_text = args_json.toStdString();
  // Six "é" against a limit of 10 pass the first check with a length of 6 and are stopped here at
  // 12 bytes.
  if (args_text.size() > limit) {
    reply(reject(app::commands::args_too_large_text(command, limit)));
    return;
  }
  auto parsed = json::parse(args_text);
  if (!parsed) {
    // Worded like the rejection for a field that cannot be read, so a page sees one form of
    // message for both.
    reply(reject(
        fmt::format("invalid args for command `{}`: {}", command, parsed.error().to_string())));
    return;
  }
  const json::Value& args = *parsed;
  const auto& config = app::config::app_config();
  WindowRegistry& windows = context_.windows();
  // Window queries act on the named window, by default the caller's.
  auto target_window = [&]() -> WebWindow* {
    // The lookup runs anew on each call and gives null when no window has that label, so each user
    // has to handle null.
    return windows.find(to_qt(plugin_args::read_text(args, "label", caller.toStdString())));
  };
  // Qt measures in device-independent pixels; the scale turns them into physical ones. The cast
  // drops the fraction toward zero: an x of 101 at a scale of 1.25 is 126.25 and is sent as 126,
  // while -3 becomes -3.75 and is sent as -3.
  auto point = [](QPoint p, qreal scale) {
    return fmt::format(R"({{"x":{},"y":{}}})", static_cast<int>(p.x() * scale),
                       static_cast<int>(p.y() * scale));
  };
  auto size = [](QSize s, qreal scale) {
    return fmt::format(R"({{"width":{},"height":{}}})", static_cast<int>(s.width() * scale),
                       static_cast<int>(s.height() * scale));
  };

  try {
    if (command == "plugin:app|version") {
      reply(resolve(json_text(config.identity.version)));
    } else if (command == "plugin:app|name") {
      reply(resolve(json_text(config.identity.product_name)));
    } else if (command == "plugin:app|identifier") {
      reply(resolve(json_text(config.identity.identifier)));
    } else if (command == "plugin:event|listen") {
      // Pages keep their own listeners; every event for a window reaches its page.
      reply(resolve(std::to_string(next_listener_id_++)));
    } else if (command == "plugin:event|unlisten") {
      // Listening stored nothing but the advanced counter, so there is nothing to remove.
      reply(resolve_null());
    } else if (command == "plugin:event|emit" || command == "plugin:event|emit_to") {
      // Not named "emit": Qt defines that word away.
      const plugin_args::Emit sent =
          plugin_args::read_emit(args, command == "plugin:event|emit_to");
      // The check comes before the relay, so an event this caller may not send reaches no window.
      if (auto allowed = app::check_page_emit(sent.event, caller.toStdString()); !allowed) {
        reply(reject(allowed.error()));
        return;
      }
      const QString target = sent.target ? to_qt(*sent.target) : QString();
      // A missing target is passed as a null pointer, which keeps it distinct from a target with
      // an empty label.
      windows.relay(caller, sent.target ? &target : nullptr, to_qt(sent.event),
                    to_qt(sent.payload_json));
      reply(resolve_null());
    } else if (command.starts_with("plugin:dialog|")) {
      // Modal to the window that asked, never to the whole application.
      WebWindow* window = windows.find(caller);
      // The window is looked up by the caller's own label; a label in the arguments has no say
      // here.
      if (window == nullptr) {
        reply(reject("window not found"));
      } else if (command == "plugin:dialog|open") {
        dialogs_.show_open(*window, caller, open_request(plugin_args::read_dialog_open(args)),
                           std::move(reply));
      } else if (command == "plugin:dialog|message") {
        dialogs_.show_message(*window, caller,
                              message_request(plugin_args::read_dialog_message(args)),
                              std::move(reply));
      } else {
        reply(reject(fmt::format("Command {} not allowed by ACL", command)));
      }
    } else if (command == "plugin:opener|open_url") {
      const std::string url = plugin_args::read_text(args, "url");
      // Its callers include answers to native dialogs, where the page saw no input of its own:
      // spaced out, but no input of the window's needed.
      auto& app = context_.app();
      // The order matters: a URL outside the scope is refused before the gate is asked, and the
      // opener runs only once both have agreed.
      if (auto in_scope = app::config::check_opener_url_scope(url); !in_scope) {
        reply(reject(in_scope.error()));
      } else if (auto admitted = app.external_open_gate().admit(caller.toStdString(),
                                                                app.clock().monotonic(), false);
                 !admitted) {
        reply(reject(admitted.error()));
      } else if (auto opened = app.opener().open_url(url); !opened) {
        reply(reject(opened.error()));
      } else {
        reply(resolve_null());
      }
    } else if (command == "plugin:path|resolve_directory") {
      const auto& resources = context_.resources_dir();
      std::filesystem::path resolved = resources / plugin_args::read_text(args, "path", "");
      // The path is normalised as text only: "a/../b" becomes "b" under the resources folder, and
      // nothing on disk is looked up or has to exist.
      reply(resolve(json_text(resolved.lexically_normal().string())));
    } else if (command == "plugin:process|restart") {
      // The page is answered before the restart begins, while there is still a process to answer
      // it.
      reply(resolve_null());
      restart_();
    } else if (command == "plugin:updater|check") {
      std::optional<std::chrono::milliseconds> timeout;
      // This is read before the reply is moved away below, because a read error thrown here still
      // needs the callback in the catch.
      if (const auto ms = plugin_args::read_timeout_ms(args)) {
        timeout = std::chrono::milliseconds(*ms);
      }
      // The feed is a network request: a transfer, never on the GUI thread or the short lane.
      auto answer = std::make_shared<ReplyFn>(std::move(reply));
      // Two handlers share one reply: the task answers with what the check found, or a dropped
      // task answers that the application is quitting. The label and the timeout are copied
      // because this method may return before the task runs. The service is held by reference, so
      // it must outlive the lane's tasks. The reply is called from the lane, not from the GUI
      // thread.
      context_.app().transfer_lane().post_or_drop(
          [&service = context_.updates(), window = caller.toStdString(), timeout, answer] {
            auto found = service.check(window, timeout);
            (*answer)(found ? resolve(std::move(found).value()) : reject(found.error()));
          },
          [answer](core::Dropped) { (*answer)(reject(core::kQuittingText)); });
    } else if (command == "plugin:resources|close") {
      if (auto closed = context_.updates().close(caller.toStdString(), plugin_args::read_rid(args));
          !closed) {
        reply(reject(closed.error()));
      } else {
        reply(resolve_null());
      }
    } else if (command == "plugin:window|cursor_position") {
      // This command is tested before the general window branch because a missing window is no
      // error for it: the cursor still has a position, and the scale falls back to 1.
      const qreal scale = target_window() ? target_window()->devicePixelRatioF() : 1.0;
      reply(resolve(point(QCursor::pos(), scale)));
    } else if (command.starts_with("plugin:window|")) {
      // The remaining window commands share this lookup and the scale below, so their branches can
      // use the window without a null test.
      WebWindow* window = target_window();
      if (window == nullptr) {
        reply(reject("window not found"));
        return;
      }
      const qreal scale = window->devicePixelRatioF();
      if (command == "plugin:window|is_visible") {
        reply(resolve(window->isVisible() ? "true" : "false"));
      } else if (command == "plugin:window|is_focused") {
        reply(resolve(window->isActiveWindow() ? "true" : "false"));
      } else if (command == "plugin:window|scale_factor") {
        std::string out;
        json::append_float(out, scale);
        reply(resolve(out));
      } else if (command == "plugin:window|outer_position") {
        // frameGeometry() includes the title bar and borders that the window system draws, while
        // size() does not; that is the difference between the outer and inner answers.
        reply(resolve(point(window->frameGeometry().topLeft(), scale)));
      } else if (command == "plugin:window|inner_size") {
        reply(resolve(size(window->size(), scale)));
      } else if (command == "plugin:window|outer_size") {
        reply(resolve(size(window->frameGeometry().size(), scale)));
      } else if (command == "plugin:window|start_dragging") {
        // The target's own label is passed, which is the caller's unless the arguments named
        // another window.
        if (auto started = window_move().start(window->label().toStdString()); started) {
          reply(resolve_null());
        } else {
          reply(reject(started.error()));
        }
      } else {
        reply(reject(fmt::format("Command {} not allowed by ACL", command)));
      }
    } else {
      // Granted in the table but used by no page: refused like an ungranted command.
      reply(reject(fmt::format("Command {} not allowed by ACL", command)));
    }
  } catch (const json::ReadError& e) {
    reply(reject(fmt::format("invalid args for command `{}`: {}", command, e.what())));
  }
}

} // namespace zorlan::shell
