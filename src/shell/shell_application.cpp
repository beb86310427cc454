#include "shell/shell_application.h"

#include "app/app.h"
#include "app/config/app_config.h"
#include "app/startup/launch_arguments.h"
#include "app/startup/setup_hook.h"
#include "app/web_storage_wipe.h"
#include "ask/ask_close.h"
#include "auth/cancel_registry.h"
#include "core/clock.h"
#include "core/gui_thread.h"
#include "core/log.h"
#include "diagnostics/crash_handler.h"
#include "platform/preferred_languages.h"
#include "platform/xdg_autostart.h"
#include "shell/application_identity.h"
#include "shell/built_in_context.h"
#include "shell/engine_environment.h"
#include "shell/executable_paths.h"
#include "shell/exit_controller.h"
#include "shell/exit_deadline.h"
#include "shell/qt_main_thread.h"
#include "shell/qt_opener.h"
#include "shell/relaunch.h"
#include "shell/scheme_handlers.h"
#include "shell/shell.h"
#include "shell/shell_command_bindings.h"
#include "shell/shell_startup.h"
#include "shell/signal_watcher.h"
#include "shell/single_instance.h"
#include "shell/tray/shell_tray.h"
#include "shell/web_profile.h"

#include <QApplication>
#include <QWebEngineProfile>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::shell {
namespace {

// True when a running instance took this launch's arguments: this process then exits.
bool handed_over_to_running_instance(const std::vector<std::string>& arguments) {
  QStringList qt_arguments;
  for (const std::string& argument : arguments) {
    qt_arguments.append(QString::fromStdString(argument));
  }
  SingleInstance probe;
  return probe.hand_over_to_running_instance(qt_arguments);
}

// Before the engine opens its store: a wipe owed by a run that was killed. And this run's crash
// is summarised at the next start.
void prepare_app_folders(const core::AppFolders& folders, const app::config::Identity& identity) {
  (void)app::wipe_web_storage_if_requested(folders);
  if (auto installed =
          diagnostics::install_crash_handler({diagnostics::crash_reports_folder(folders.state),
                                              identity.product_name, identity.version});
      !installed) {
    core::log_error("startup", "failed to install the crash handler", installed.error());
  }
}

// Runs the application once; `relaunch` receives the executable a restart asked for, and
// `deadline` is armed once the event loop has ended, so the teardown is bounded.
// `primary_folders` receives the application's folders once this process is the running
// instance.
int run_once(int argc, char** argv, std::optional<std::string>& relaunch,
             std::optional<ExitDeadline>& deadline,
             std::optional<core::AppFolders>& primary_folders) {
  const std::vector<std::string> arguments(argv, argv + argc);
  const EngineEnvironment engine_environment = EngineEnvironment::prepare();
  register_url_schemes();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication qt_app(argc, argv);
  // This thread owns the windows from now on; what would wait for the disk here does not.
  core::mark_gui_thread();
  engine_environment.after_application_made();
  QApplication::setQuitOnLastWindowClosed(false);
  const auto& identity = app::config::app_config().identity;
  apply_application_identity(identity);

  if (handed_over_to_running_instance(arguments)) {
    return 0;
  }
  const bool launched_at_login = app::has_autostart_arg(arguments);

  const core::Result<app::web::EmbeddedAssets> page = build_built_in_context();
  if (!page) {
    // The context is fixed at build time: a failure here is a broken build, so the start ends
    // with the status that says so instead of taking the process down.
    core::log_error("startup", "constructing the built-in application context failed",
                    page.error());
    return 101;
  }

  core::SystemClock clock;
  platform::EnvironmentPreferredLanguages languages;
  QtOpener opener;
  ShellTray tray;
  auto folders = core::AppFolders::from_process_environment();
  if (folders) {
    primary_folders = *folders;
    prepare_app_folders(*folders, identity);
  }
  const auto executable = platform::running_executable();
  platform::XdgAutostart autostart(platform::xdg_autostart_folder(folders), executable,
                                   identity.product_name, platform::copy_of(executable));
  const std::filesystem::path resources = executable_folder() / "resources";
  auto shell = std::make_unique<Shell>(
      app::AppServices{folders, &clock, nullptr, &languages, &opener, &tray, nullptr, &autostart},
      resources);
  shell->windows().set_app(&shell->app());

  ShellCommandBindings commands;
  // The tutorial page loads its media through the local-file scheme: the same folders.
  const app::web::LocalFileScope tutorial_media{resources,
                                                folders ? folders->data : std::filesystem::path()};
  if (auto bound = commands.bind(*shell, tutorial_media); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }

  QWebEngineProfile profile(QStringLiteral("corvelle"));
  configure_web_profile(profile, *page, folders, resources);

  ShellStartup startup(*shell, profile);
  ExitController exit(
      shell->app(),
      [&app = shell->app(), &ask = shell->ask()] {
        if (auto requested = ask::request_ask_window_close(app, ask); !requested) {
          core::log_error("ask-window", "failed to request close", requested.error());
        }
      },
      [&lanes = shell->lanes()] { lanes.cancel_long_work(); });
  shell->set_exit(&exit);
  tray.attach(shell->app(), shell->runtime(), shell->windows(), startup, exit);
  startup.set_tray(&tray);
  shell->single_instance().listen([&startup](const QStringList& launch) {
    std::vector<std::string> list;
    for (const QString& argument : launch) {
      list.push_back(argument.toStdString());
    }
    app::handle_second_launch(startup, list);
  });

  startup.create_main_window();
  if (auto setup = app::run_setup_hook(shell->app(), startup, launched_at_login); !setup) {
    core::log_line("startup", fmt::format("Failed to setup app: {}", setup.error()));
    // Windows go before the profile they use, on this way out too.
    startup.release_event_handlers();
    commands.release_overlay_timers();
    shell.reset();
    return 1;
  }
  SignalWatcher signal_watcher([&exit] { exit.request_exit(0); });
  // From the loop's end nothing runs on the GUI thread: a hop waiting for it, or asked for
  // later, answers that the application is quitting.
  QObject::connect(&qt_app, &QCoreApplication::aboutToQuit, [] { QtMainThread::stop_all_calls(); });
  const int status = QApplication::exec();
  deadline.emplace(status);
  // A restart ends the loop without the quit sequence: the long work stops here then.
  shell->lanes().cancel_long_work();
  auth::oauth_cancel_registry::cancel_all_oauth_polls();
  // Every state file's latest change reaches the disk before the process ends.
  if (auto flushed = shell->app().flush_state_files(); !flushed) {
    core::log_error("quit", "failed to write the last state changes", flushed.error());
  }
  // The event handlers go before the application they hold, the windows before their profile.
  startup.release_event_handlers();
  commands.release_overlay_timers();
  relaunch = shell->relaunch();
  shell.reset();
  return status;
}

} // namespace

int run(int argc, char** argv) {
  std::optional<std::string> relaunch;
  std::optional<ExitDeadline> deadline;
  std::optional<core::AppFolders> folders;
  const int status = run_once(argc, argv, relaunch, deadline, folders);
  deadline.reset();
  if (folders) {
    // The engine has closed its store with the application object.
    (void)app::wipe_web_storage_if_requested(*folders);
  }
  if (relaunch) {
    // The same arguments, the same environment; the new process outlives this one.
    start_relaunched(*relaunch, argc, argv);
  }
  return status;
}

} // namespace zorlan::shell
