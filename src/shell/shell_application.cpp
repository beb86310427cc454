#include "shell/shell_application.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/app_commands.h"
#include "app/commands/command_pools.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/config/app_config.h"
#include "app/config/capabilities.h"
#include "app/locale_config.h"
#include "app/startup/launch_arguments.h"
#include "app/startup/setup_hook.h"
#include "app/web/embedded_assets.h"
#include "app/web_storage_wipe.h"
#include "ask/ask_availability.h"
#include "ask/ask_close.h"
#include "ask/ask_commands.h"
#include "ask/ask_window_state.h"
#include "ask/report_commands.h"
#include "ask/report_window.h"
#include "auth/auth_commands.h"
#include "auth/cancel_registry.h"
#include "core/executor.h"
#include "core/files.h"
#include "core/gui_thread.h"
#include "core/log.h"
#include "core/timers.h"
#include "device/assistant_download.h"
#include "device/device_commands.h"
#include "device/location_commands.h"
#include "device/program_tool_commands.h"
#include "device/upload_commands.h"
#include "diagnostics/crash_handler.h"
#include "diagnostics/diagnostics_commands.h"
#include "diagnostics/heartbeat_commands.h"
#include "platform/preferred_languages.h"
#include "platform/xdg_autostart.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_card_window.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_delivery_binding.h"
#include "reminders/reminder_delivery_refresh.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_scheduler.h"
#include "reminders/reminder_tutorial.h"
#include "reminders/reminder_window_commands.h"
#include "shell/engine_flags.h"
#include "shell/exit_controller.h"
#include "shell/exit_deadline.h"
#include "shell/graphics_probe.h"
#include "shell/large_stack_thread.h"
#include "shell/plugin_commands.h"
#include "shell/qt_clipboard.h"
#include "shell/qt_folder_dialog.h"
#include "shell/qt_location_provider.h"
#include "shell/qt_main_thread.h"
#include "shell/qt_main_thread_timers.h"
#include "shell/qt_opener.h"
#include "shell/qt_pet_panel_surface.h"
#include "shell/qt_pointer.h"
#include "shell/qt_renderer_recovery.h"
#include "shell/qt_window_edge_resize.h"
#include "shell/qt_window_system.h"
#include "shell/registry_windows.h"
#include "shell/scheme_handlers.h"
#include "shell/shell_context.h"
#include "shell/shell_key_monitor.h"
#include "shell/shell_pet_window_hooks.h"
#include "shell/shell_skill_cursor.h"
#include "shell/shell_skills.h"
#include "shell/shell_startup.h"
#include "shell/shell_updates.h"
#include "shell/signal_watcher.h"
#include "shell/single_instance.h"
#include "shell/tray/shell_tray.h"
#include "shell/tray/tray_icon.h"
#include "shell/window_registry.h"
#include "shell/x11_input_idle.h"
#include "skills/assistant_tutorial/run_commands.h"
#include "skills/assistant_tutorial/steps.h"
#include "skills/assistant_tutorial/tutorial_commands.h"
#include "skills/cached_skill_assets_command.h"
#include "skills/pet_window/pet_skill_commands.h"
#include "skills/skill_tutorial/skill_tutorial_commands.h"
#include "updates/update_commands.h"
#include "updates/update_service.h"
#include "wellness/system_lifecycle.h"
#include "wellness/wellness_commands.h"
#include "windows/main_window_hooks.h"
#include "windows/main_window_presentation.h"
#include "windows/pet_snapshot_leases.h"
#include "windows/pet_window_hooks.h"
#include "windows/window_commands.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QWebEngineProfile>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <unistd.h>

namespace zorlan::shell {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

std::filesystem::path executable_folder() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : self.parent_path();
}

QString started_executable_path() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? QCoreApplication::applicationFilePath() : QString::fromStdString(self.string());
}

// The window registry delivers events to the pages and retitles the panel windows; the window
// system reaches the windows and the monitors.
app::AppServices with_windows(app::AppServices services, WindowRegistry& windows,
                              QtWindowSystem& window_system, platform::PetPanel& pet_panel,
                              app::commands::CommandPools& lanes, platform::Dialogs& dialogs,
                              platform::Clipboard& clipboard, core::Timers& timers) {
  services.events = &windows;
  services.window_titles = &windows;
  services.window_system = &window_system;
  services.pet_panel = &pet_panel;
  services.blocking = &lanes.short_work;
  services.dialogs = &dialogs;
  services.clipboard = &clipboard;
  services.timers = &timers;
  services.waits = &lanes.waits;
  services.transfer = &lanes.transfer;
  services.heavy = &lanes.heavy;
  return services;
}

// Ask's availability is one of the reminders' delivery gates.
class ShellReminderCapability final : public ask::ReminderCapability {
public:
  explicit ShellReminderCapability(reminders::ReminderScheduler& scheduler)
      : scheduler_(scheduler) {}
  void handle_capability_change(app::App&) override { scheduler_.handle_capability_change(); }

private:
  reminders::ReminderScheduler& scheduler_;
};

// The reminders see the assistant tutorial's run through its public snapshot.
class ShellReminderTutorial final : public reminders::AssistantTutorialAccess {
public:
  ShellReminderTutorial(app::App& app, skills::assistant_tutorial::TutorialRunAccess& run)
      : app_(app), run_(run) {}
  std::optional<reminders::TutorialRunTarget> running_run() override {
    auto snapshot = run_.snapshot();
    if (!snapshot) {
      return std::nullopt;
    }
    return reminders::TutorialRunTarget{
        snapshot->target.account_id, snapshot->run_id, snapshot->target.front_video,
        std::string(skills::assistant_tutorial::step_name(snapshot->step))};
  }
  // The run's timers live on the main thread; the reminders call from a worker, holding no lock.
  void interrupt() override {
    app_.window_system().main_thread().call([this] { run_.interrupt(); });
  }
  // Called off the main thread with no reminder lock held; the run steps on the main thread.
  core::Result<bool> reminder_exited(std::string_view run_id) override {
    return app_.window_system().main_thread().call(
        [&] { return run_.leave_reminder_step(run_id); });
  }

private:
  app::App& app_;
  skills::assistant_tutorial::TutorialRunAccess& run_;
};

// The assistant tutorial's run reaches the reminder store. The run calls from the main thread,
// which must not wait for the reminders' lock (a worker holds it across a file write): the
// clean-up and the timing event go to the blocking pool. Scheduling the practice reminder
// answers at once because the run fails on its error.
class ShellTutorialReminders final : public skills::assistant_tutorial::ReminderHooks {
public:
  ShellTutorialReminders(app::App& app, reminders::ReminderScheduler& scheduler,
                         reminders::AssistantTutorialAccess& tutorial)
      : app_(app), scheduler_(scheduler), tutorial_(tutorial) {}

  void release_tutorial_run(std::string_view run_id) override {
    app_.blocking_pool().post([&app = app_, id = std::string(run_id)] {
      reminders::release_assistant_tutorial_run(app, app.state(), id);
    });
  }
  void refresh_delivery_window() override { scheduler_.refresh_delivery_window(); }
  void emit_timing_state() override {
    app_.blocking_pool().post([&scheduler = scheduler_] { scheduler.emit_timing_state(); });
  }
  core::Status schedule_tutorial(std::string_view run_id) override {
    return reminders::schedule_tutorial_impl(app_, app_.state(), {scheduler_, tutorial_}, run_id,
                                             true);
  }
  bool practice_available(std::string_view account_id, std::string_view run_id) override {
    return reminders::practice_reminder_available(app_.state(), account_id, run_id);
  }

private:
  app::App& app_;
  reminders::ReminderScheduler& scheduler_;
  reminders::AssistantTutorialAccess& tutorial_;
};

class Shell final : public ShellContext {
public:
  Shell(app::AppServices services, std::filesystem::path resources)
      : dialogs_(windows_,
                 [this] {
                   return std::string(app::locale_config::folder_dialog_title(
                       app::locale_config::native_locale(app_.state())));
                 }),
        pet_surface_([this](std::string_view label) { return window_system_.window_of(label); }),
        pet_panel_(pet_surface_, window_system_),
        // The lanes are built a few members later; the application posts to them only once
        // the shell runs, and they finish their tasks before the application goes.
        app_(with_windows(std::move(services), windows_, window_system_, pet_panel_, pools_,
                          dialogs_, clipboard_, timers_)),
        renderer_recovery_(windows_, app_.clock()), pet_hooks_(app_),
        skills_(app_, pet_hooks_, tutorial_reminders_,
                [this](std::string_view label) { return window_system_.window_of(label); }),
        dispatcher_(app_, pools_.runtime, app::commands::command_table(), &pools_.short_work,
                    &pools_.transfer),
        plugins_(*this, [this] { restart(); }), resources_(std::move(resources)) {
    pools_.attach(dispatcher_);
    attach_registry_windows(windows_, window_system_);
    dispatcher_.run_disk_commands_on(pools_.short_work, window_system_.main_thread());
    pet_hooks_.attach_reminders(scheduler_);
    pet_hooks_.attach_skill_cursor(skill_cursor_.overlay());
    delivery_window_.attach({pet_hooks_, tutorial_, scheduler_});
  }

  app::App& app() override { return app_; }
  app::commands::Dispatcher& dispatcher() override { return dispatcher_; }
  PluginCommands& plugins() override { return plugins_; }
  WindowRegistry& windows() override { return windows_; }
  QtPetPanelSurface& pet_surface() override { return pet_surface_; }
  windows::PetWindowHooks& pet_window_hooks() override { return pet_hooks_; }
  ask::AskWindowState& ask() override { return ask_; }
  ask::ReportWindows& reports() override { return reports_; }
  ask::ReminderCapability& reminders() { return reminder_capability_; }
  ShellSkills& skills() override { return skills_; }
  platform::KeyMonitor& keys() override { return keys_; }
  updates::UpdateService& updates() override { return updates_; }
  // Off the GUI thread: a worker may hold the reminders' lock across a file write. Each task
  // reads the state when it runs, so tasks that overtake each other on the pool still leave the
  // timer as the latest state wants.
  void follow_system_state(std::string_view) override {
    app_.blocking_pool().post([this] {
      std::optional<app::SystemState> now;
      if (auto lifecycle = app_.state().wellness_system_state.lock()) {
        now = (*lifecycle)->state();
      }
      if (now) {
        scheduler_.handle_system_state_change(wellness::system_state_text(*now));
      }
    });
  }
  platform::InputIdle& input_idle() { return input_idle_; }
  reminders::ReminderServices reminder_services() { return {scheduler_, tutorial_}; }
  reminders::DeliveryCommandServices delivery_services() {
    return {reminder_services(), pet_hooks_, skills_};
  }
  platform::WindowEdgeResize& edge_resize() { return edge_resize_; }
  const skills::SkillCursorServices& skill_cursor() const { return skill_cursor_.services(); }
  reminders::ReminderCardWindow& reminder_card_window() override { return card_window_; }
  const std::filesystem::path& resources_dir() override { return resources_; }
  core::Executor& runtime() override { return pools_.runtime; }
  app::commands::CommandPools& lanes() { return pools_; }

  SingleInstance& single_instance() { return single_instance_; }
  void set_exit(ExitController* exit) { exit_ = exit; }
  // The executable a restart asked for, once this run has ended.
  const std::optional<std::string>& relaunch() const { return relaunch_; }

private:
  // First, so it outlives everything that schedules on it.
  core::ThreadTimers timers_;

  void restart() {
    // The new process must become the running instance, not hand over to this one: it starts
    // once this one has let go of everything it holds (the instance socket, the web engine's
    // ports), after the event loop and the windows are gone.
    single_instance_.close();
    relaunch_ = executable_path_.toStdString();
    QCoreApplication::exit(0);
  }

  std::optional<std::string> relaunch_;

  // Read once at start-up: after an update has exchanged the installed folder, asking again
  // names the old executable (now in a folder being deleted) or nothing, while this path
  // names the new one.
  const QString executable_path_ = started_executable_path();
  WindowRegistry windows_;
  QtFolderDialog dialogs_;
  QtWindowSystem window_system_;
  QtPetPanelSurface pet_surface_;
  windows::PetSnapshotLeases pet_panel_;
  QtClipboard clipboard_;
  app::App app_;
  // After the registry: it stops watching the pages before the windows go.
  QtRendererRecovery renderer_recovery_;
  ShellPetWindowHooks pet_hooks_;
  ShellSkills skills_;
  ask::AskWindowState ask_;
  ask::ReportWindows reports_;
  QtPointer pointer_;
  reminders::ReminderCardWindow card_window_{
      app_, {pet_hooks_, tutorial_, pointer_, [this] { return skills_.tutorial().monitor(); }}};
  reminders::MainThreadDeliveryRefresh delivery_window_{app_, card_window_};
  reminders::ReminderScheduler scheduler_{app_, delivery_window_};
  ShellReminderCapability reminder_capability_{scheduler_};
  ShellReminderTutorial tutorial_{app_, skills_.tutorial_access()};
  ShellTutorialReminders tutorial_reminders_{app_, scheduler_, tutorial_};
  ShellKeyMonitor keys_;
  X11InputIdle input_idle_;
  QtWindowEdgeResize edge_resize_{window_system_, pointer_};
  ShellSkillCursor skill_cursor_{app_, pet_hooks_, pointer_};
  // Before the pools: a check still running there uses it until the pools have stopped.
  updates::UpdateService updates_{
      update_service_config(app_, executable_path_.toStdString())};
  app::commands::Dispatcher dispatcher_;
  // After the dispatcher: the lanes finish (or drop) the calls they hold before it goes.
  app::commands::CommandPools pools_;
  PluginCommands plugins_;
  std::filesystem::path resources_;
  SingleInstance single_instance_;
  ExitController* exit_ = nullptr;
};

} // namespace

namespace {

// Runs the application once; `relaunch` receives the executable a restart asked for, and
// `deadline` is armed once the event loop has ended, so the teardown is bounded.
// `primary_folders` receives the application's folders once this process is the running
// instance.
int run_once(int argc, char** argv, std::optional<std::string>& relaunch,
             std::optional<ExitDeadline>& deadline,
             std::optional<core::AppFolders>& primary_folders) {
  const std::vector<std::string> arguments(argv, argv + argc);
  // The renderer sandbox stays on for every user but root: the engine refuses to start at all
  // as root with it (it exits), so only there it is turned off, and the log says so.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    core::log_line("shell", "running as root: the web engine's renderer sandbox is off");
  }
  // Before the engine starts: it reads its switches once, when the first profile is made.
  std::optional<std::string> user_engine_flags;
  if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    user_engine_flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString();
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          QByteArray::fromStdString(engine_flags_for(user_engine_flags)));
  // Before the application object: Qt Quick and the engine read it when they start.
  const GraphicsFacts graphics = read_graphics_facts();
  if (auto backend = scene_graph_backend_for(graphics)) {
    qputenv("QT_QUICK_BACKEND", QByteArray::fromStdString(*backend));
  }
  const auto gl_integration = gl_integration_for(graphics);
  if (gl_integration) {
    qputenv("QT_XCB_GL_INTEGRATION", QByteArray::fromStdString(*gl_integration));
  }
  register_url_schemes();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication qt_app(argc, argv);
  // This thread owns the windows from now on; what would wait for the disk here does not.
  core::mark_gui_thread();
  if (gl_integration) {
    // Qt chose its integration while the application object was made and keeps it; programs
    // we open must not inherit the choice.
    qunsetenv("QT_XCB_GL_INTEGRATION");
  }
  QApplication::setQuitOnLastWindowClosed(false);
  const auto& identity_for_names = app::config::app_config().identity;
  QApplication::setApplicationName(QString::fromStdString(identity_for_names.product_name));
  // The location service's agent names the program that asks by its desktop entry.
  QGuiApplication::setDesktopFileName(QString::fromStdString(identity_for_names.identifier));
  // Windows that set no icon of their own show the application's mark.
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(
      paw_print_image().scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation))));

  QStringList qt_arguments;
  for (const std::string& argument : arguments) {
    qt_arguments.append(QString::fromStdString(argument));
  }
  {
    SingleInstance probe;
    if (probe.hand_over_to_running_instance(qt_arguments)) {
      return 0;
    }
  }
  const bool launched_at_login = app::has_autostart_arg(arguments);

  // The built-in context (configuration, grants, page table) is built on a thread of its own
  // with a large stack, sparing the main thread's.
  std::optional<app::web::EmbeddedAssets> page;
  if (auto built = run_on_large_stack_thread(kContextThreadStack,
                                             [&] {
                                               (void)app::config::app_config();
                                               (void)app::config::check_plugin_access(
                                                   "plugin:app|version", "main");
                                               page.emplace(app::web::embedded_web_assets());
                                             });
      !built) {
    // The context is fixed at build time: a failure here is a broken build, so the start ends
    // with the status that says so instead of taking the process down.
    core::log_error("startup", "constructing the built-in application context failed",
                    built.error());
    return 101;
  }

  core::SystemClock clock;
  platform::EnvironmentPreferredLanguages languages;
  QtOpener opener;
  ShellTray tray;
  auto folders = core::AppFolders::from_process_environment();
  if (folders) {
    primary_folders = *folders;
    // Before the engine opens its store: a wipe owed by a run that was killed.
    (void)app::wipe_web_storage_if_requested(*folders);
    // This run's crash is summarised at the next start.
    if (auto installed = diagnostics::install_crash_handler(
            {diagnostics::crash_reports_folder(folders->state), identity_for_names.product_name,
             identity_for_names.version});
        !installed) {
      core::log_error("startup", "failed to install the crash handler", installed.error());
    }
  }
  const auto executable = platform::running_executable();
  platform::XdgAutostart autostart(platform::xdg_autostart_folder(folders), executable,
                                   identity_for_names.product_name, platform::copy_of(executable));
  const std::filesystem::path resources = executable_folder() / "resources";
  auto shell = std::make_unique<Shell>(
      app::AppServices{folders, &clock, nullptr, &languages, &opener, &tray, nullptr, &autostart},
      resources);
  shell->windows().set_app(&shell->app());

  if (auto bound = app::commands::bind_app_commands(shell->dispatcher()); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  // A sign-in's browser came back: the main window comes forward as on a second launch.
  auto main_window_forward = [&app = shell->app(), &skills = shell->skills()] {
    windows::queue_main_window_presentation(app, skills);
  };
  if (auto bound = auth::bind_auth_commands(shell->dispatcher(), main_window_forward); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = windows::bind_window_commands(shell->dispatcher(), shell->pet_window_hooks(),
                                                 shell->skills());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }

  if (auto bound = diagnostics::bind_heartbeat_commands(shell->dispatcher()); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }

  if (auto bound =
          reminders::bind_reminder_commands(shell->dispatcher(), shell->reminder_services());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = reminders::bind_reminder_delivery_commands(shell->dispatcher(),
                                                              shell->delivery_services());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = reminders::bind_reminder_window_commands(shell->dispatcher(),
                                                            shell->reminder_card_window());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = device::bind_device_commands(shell->dispatcher()); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = device::bind_program_tool_commands(shell->dispatcher()); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = device::bind_upload_commands(shell->dispatcher()); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = device::bind_assistant_download_command(shell->dispatcher()); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  // The desktop's location service, asked once per request on the GUI thread.
  QtLocationProvider location_provider;
  device::LocationCommandOptions location_options;
  location_options.provider = &location_provider;
  if (auto bound = device::bind_location_commands(shell->dispatcher(), location_options); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }

  if (auto bound = skills::assistant_tutorial::bind_tutorial_commands(shell->dispatcher());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  // The tutorial page loads its media through the local-file scheme: the same folders.
  const app::web::LocalFileScope tutorial_media{resources,
                                                folders ? folders->data : std::filesystem::path()};
  if (auto bound = skills::assistant_tutorial::bind_run_commands(
          shell->dispatcher(), shell->skills().tutorial_start(tutorial_media));
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = skills::bind_pet_skill_commands(shell->dispatcher(), shell->pet_window_hooks(),
                                                   shell->skills().timers());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = skills::bind_skill_cursor_command(shell->dispatcher(), shell->skill_cursor());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = skills::bind_skill_tutorial_commands(shell->dispatcher(),
                                                        shell->skills().tutorial_geometry());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = skills::bind_cached_skill_assets_command(shell->dispatcher()); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }

  if (auto bound = ask::bind_ask_commands(
          shell->dispatcher(), {shell->reminders(), shell->keys(), shell->ask(),
                                shell->pet_window_hooks(), shell->skills(), shell->edge_resize()});
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }

  if (auto bound = ask::bind_report_commands(shell->dispatcher(), shell->reports(), shell->ask());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }

  if (auto bound = diagnostics::bind_diagnostics_commands(shell->dispatcher()); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound = updates::bind_update_commands(
          shell->dispatcher(), shell->updates(),
          [&windows = shell->windows()](const std::string& window, const std::string& id) {
            return windows.channel_sink(QString::fromStdString(window), QString::fromStdString(id));
          });
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }

  // The overlay's time-outs and hand-off wait run on the GUI thread. Pending ones go before the
  // runtime pool does: a pet return waiting there for its hand-off then answers at once.
  auto overlay_timers = std::make_unique<QtMainThreadTimers>();
  const wellness::OverlayContext overlay{shell->app(), shell->pet_window_hooks(), shell->skills(),
                                         *overlay_timers};
  if (auto bound = wellness::bind_wellness_commands(shell->dispatcher(), overlay); !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }
  if (auto bound =
          wellness::bind_system_lifecycle_commands(shell->dispatcher(), shell->input_idle());
      !bound) {
    core::log_error("startup", "failed to bind commands", bound.error());
    return 1;
  }

  QWebEngineProfile profile(QStringLiteral("corvelle"));
  if (folders) {
    profile.setPersistentStoragePath(
        QString::fromStdString((folders->data / app::kWebStorageFolder).string()));
    profile.setCachePath(
        QString::fromStdString((folders->cache / app::kWebStorageFolder).string()));
  }
  install_scheme_handlers(
      profile, *page, SchemeFolders{resources, folders ? folders->data : std::filesystem::path()});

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
    overlay_timers.reset();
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
  overlay_timers.reset();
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
    std::vector<char*> spawn_args{relaunch->data()};
    spawn_args.insert(spawn_args.end(), argv + 1, argv + argc);
    spawn_args.push_back(nullptr);
    pid_t child = 0;
    if (const int failed =
            ::posix_spawn(&child, relaunch->c_str(), nullptr, nullptr, spawn_args.data(), environ);
        failed != 0) {
      core::log_line("restart",
                     fmt::format("failed to start {}: {}", *relaunch, core::os_error_text(failed)));
    }
  }
  return status;
}

} // namespace zorlan::shell
