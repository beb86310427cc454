#include "shell/plugin_commands.h"

#include "app/app.h"
#include "app/config/app_config.h"
#include "app/config/capabilities.h"
#include "core/json.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "shell/qt_opener.h"
#include "shell/shell_context.h"
#include "shell/window_registry.h"

#include <QCursor>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <fmt/format.h>

namespace zorlan::shell {
namespace json = core::json;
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

QString to_qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Members of the arguments object; a missing key reads as null.
class Args {
public:
  explicit Args(const json::Value& root) : root_(root) {}
  const json::Value& operator[](std::string_view key) const {
    static const json::Value kNull;
    if (!root_.is_object()) {
      return kNull;
    }
    const json::Value* found = root_.find(key);
    return found != nullptr ? *found : kNull;
  }
  std::string text(std::string_view key) const { return json::read_string((*this)[key]); }
  std::string text_or(std::string_view key, std::string fallback) const {
    const json::Value& v = (*this)[key];
    return v.is_null() ? fallback : json::read_string(v);
  }
  bool flag(std::string_view key) const {
    const json::Value& v = (*this)[key];
    return !v.is_null() && json::read_bool(v);
  }
  std::string raw(std::string_view key) const {
    std::string out;
    json::Writer(out, json::Style::Compact).value((*this)[key]);
    return out;
  }

private:
  const json::Value& root_;
};

Reply dialog_open(const Args& args) {
  const Args options(args["options"]);
  QStringList filters;
  const json::Value& filter_list = options["filters"];
  if (filter_list.is_array()) {
    for (const json::Value& filter : filter_list.as_array()) {
      const Args f(filter);
      QStringList patterns;
      for (const std::string& extension : json::read_string_list(f["extensions"])) {
        patterns.append(QStringLiteral("*.") + to_qt(extension));
      }
      filters.append(QStringLiteral("%1 (%2)").arg(to_qt(f.text_or("name", "")),
                                                   patterns.join(QLatin1Char(' '))));
    }
  }
  const QString title = to_qt(options.text_or("title", ""));
  QStringList chosen;
  if (options.flag("directory")) {
    const QString folder = QFileDialog::getExistingDirectory(nullptr, title);
    if (!folder.isEmpty()) {
      chosen.append(folder);
    }
  } else if (options.flag("multiple")) {
    chosen = QFileDialog::getOpenFileNames(nullptr, title, {}, filters.join(QStringLiteral(";;")));
  } else {
    const QString file =
        QFileDialog::getOpenFileName(nullptr, title, {}, filters.join(QStringLiteral(";;")));
    if (!file.isEmpty()) {
      chosen.append(file);
    }
  }
  if (chosen.isEmpty()) {
    return resolve_null();
  }
  if (!options.flag("multiple")) {
    return resolve(json_text(chosen.front().toStdString()));
  }
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_array();
  for (const QString& path : chosen) {
    w.string(path.toStdString());
  }
  w.end_array();
  return resolve(out);
}

Reply dialog_message(const Args& args) {
  QMessageBox box;
  box.setText(to_qt(args.text("message")));
  box.setWindowTitle(to_qt(args.text_or("title", "")));
  const std::string kind = args.text_or("kind", "info");
  box.setIcon(kind == "error"     ? QMessageBox::Critical
              : kind == "warning" ? QMessageBox::Warning
                                  : QMessageBox::Information);
  QPushButton* ok =
      box.addButton(to_qt(args.text_or("okButtonLabel", "OK")), QMessageBox::AcceptRole);
  box.exec();
  return resolve(
      json_text(box.clickedButton() == static_cast<QAbstractButton*>(ok) ? "Ok" : "Cancel"));
}

} // namespace

windows::WindowMove& PluginCommands::window_move() {
  if (!window_move_) {
    window_move_.emplace(context_.app().window_system(), pointer_);
  }
  return *window_move_;
}

void PluginCommands::handle(const QString& caller, const QString& name, const QString& args_json,
                            ReplyFn reply) {
  const std::string command = name.toStdString();
  if (auto allowed = app::config::check_plugin_access(command, caller.toStdString()); !allowed) {
    reply(reject(allowed.error()));
    return;
  }
  auto parsed = json::parse(args_json.toStdString());
  if (!parsed) {
    reply(reject(
        fmt::format("invalid args for command `{}`: {}", command, parsed.error().to_string())));
    return;
  }
  const Args args(*parsed);
  const auto& config = app::config::app_config();
  WindowRegistry& windows = context_.windows();
  // Window queries act on the named window, by default the caller's.
  auto target_window = [&]() -> WebWindow* {
    return windows.find(to_qt(args.text_or("label", caller.toStdString())));
  };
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
      reply(resolve_null());
    } else if (command == "plugin:event|emit") {
      windows.relay(caller, nullptr, to_qt(args.text("event")), to_qt(args.raw("payload")));
      reply(resolve_null());
    } else if (command == "plugin:event|emit_to") {
      const QString target = to_qt(args.text("target"));
      windows.relay(caller, &target, to_qt(args.text("event")), to_qt(args.raw("payload")));
      reply(resolve_null());
    } else if (command == "plugin:dialog|open") {
      reply(dialog_open(args));
    } else if (command == "plugin:dialog|message") {
      reply(dialog_message(args));
    } else if (command == "plugin:opener|open_url") {
      const std::string url = args.text("url");
      if (auto in_scope = app::config::check_opener_url_scope(url); !in_scope) {
        reply(reject(in_scope.error()));
      } else if (auto opened = context_.app().opener().open_url(url); !opened) {
        reply(reject(opened.error()));
      } else {
        reply(resolve_null());
      }
    } else if (command == "plugin:path|resolve_directory") {
      const auto& resources = context_.resources_dir();
      std::filesystem::path resolved = resources / args.text_or("path", "");
      reply(resolve(json_text(resolved.lexically_normal().string())));
    } else if (command == "plugin:process|restart") {
      reply(resolve_null());
      restart_();
    } else if (command == "plugin:updater|check") {
      // No update feed is wired yet: there is never an update to offer.
      reply(resolve_null());
    } else if (command == "plugin:resources|close") {
      reply(resolve_null());
    } else if (command == "plugin:window|cursor_position") {
      const qreal scale = target_window() ? target_window()->devicePixelRatioF() : 1.0;
      reply(resolve(point(QCursor::pos(), scale)));
    } else if (command.starts_with("plugin:window|")) {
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
        reply(resolve(point(window->frameGeometry().topLeft(), scale)));
      } else if (command == "plugin:window|inner_size") {
        reply(resolve(size(window->size(), scale)));
      } else if (command == "plugin:window|outer_size") {
        reply(resolve(size(window->frameGeometry().size(), scale)));
      } else if (command == "plugin:window|start_dragging") {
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
