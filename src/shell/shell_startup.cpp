/*
 * Carries out the start-up steps on the shared context. For a window, a subsystem calls back with
 * a spec; the builder here turns it into WebWindowOptions and adds the new window to the context's
 * registry. The constructor and register_report_window_state only hand over builders for later
 * use, while the screensaver, pet and Ask steps pass theirs to a create call. Event handlers that
 * the steps obtain stay in members until release_event_handlers drops them, which must happen
 * while the context's application still exists.
 */
#include "shell/shell_startup.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/config/app_config.h"
#include "app/launch_at_login.h"
#include "app/locale_config.h"
#include "ask/ask_window.h"
#include "ask/report_window.h"
#include "core/log.h"
#include "device/network_events.h"
#include "diagnostics/heartbeat_interval_cuts.h"
#include "reminders/reminder_card_window.h"
#include "reminders/reminder_store.h"
#include "shell/qt_main_thread_timers.h"
#include "shell/qt_pet_panel_surface.h"
#include "shell/shell_context.h"
#include "shell/shell_skills.h"
#include "shell/tray/shell_tray.h"
#include "shell/window_registry.h"
#include "shell/x11_desktop.h"
#include "updates/update_install_linux.h"
#include "updates/update_service.h"
#include "wellness/overlay_window.h"
#include "windows/main_window_events.h"
#include "windows/main_window_hooks.h"
#include "windows/main_window_presentation.h"
#include "windows/pet_move_in.h"
#include "windows/pet_page_test_switch.h"
#include "windows/pet_window_creation.h"

#include <cmath>
#include <fmt/format.h>

namespace zorlan::shell {
namespace {

// The length is passed along because a string_view need not end in a null byte.
QString to_qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The casts drop any fraction, so a width of 380.9 becomes 380; builders that use std::lround
// would get 381.
QSize to_qt(platform::LogicalSize size) {
  return QSize(static_cast<int>(size.width), static_cast<int>(size.height));
}

// A window of the page `spec` names, with its inner and minimum sizes.
template <class Spec> WebWindowOptions sized_window_options(const Spec& spec) {
  WebWindowOptions options;
  options.label = to_qt(spec.label);
  options.page_query = to_qt(spec.page_query);
  options.title = to_qt(spec.title);
  options.size = to_qt(spec.inner_size);
  options.minimum_size = to_qt(spec.minimum_inner_size);
  return options;
}

} // namespace

// The two builders capture the context and the profile by reference and not this object, so those
// two must still exist whenever a window is built.
ShellStartup::ShellStartup(ShellContext& context, QWebEngineProfile& profile)
    : context_(context), profile_(profile) {
  // The first tutorial start builds its window, long after start-up.
  context_.skills().tutorial_window().set_builder(
      [&context, &profile](const skills::assistant_tutorial::TutorialWindowSpec& spec) {
        WebWindowOptions options;
        options.label = to_qt(spec.label);
        options.page_query = to_qt(spec.page_query);
        options.title = to_qt(spec.title);
        // Frameless, on top, translucent, without a task-bar entry and hidden, as every panel;
        // it takes the keyboard (Escape and Enter drive the tutorial). The start sizes it.
        options.panel = true;
        options.panel_takes_focus = true;
        options.no_shadow = true;
        // The check only decides whether the log line is written; the window is built with the
        // same options either way.
        if (!x11_compositing_manager_running()) {
          core::log_line("assistant-tutorial",
                         "no compositing manager: the tutorial window is drawn opaque");
        }
        context.windows().add(new WebWindow(options, profile, context));
        return core::Status{};
      });
  // The first due card builds its window; closing it destroys the window, the next card
  // builds a new one.
  context_.reminder_card_window().set_builder(
      [&context, &profile](const reminders::ReminderWindowRequest& request) {
        WebWindowOptions options;
        options.label = to_qt(request.label);
        options.page_query = to_qt(request.page_query);
        options.title = to_qt(request.title);
        // Rounds to the nearest whole pixel: 379.6 becomes 380, where a plain cast would give 379.
        options.size = QSize(static_cast<int>(std::lround(request.inner_size.width)),
                             static_cast<int>(std::lround(request.inner_size.height)));
        // Frameless, on top, translucent, hidden and shown without activating, as every
        // panel; a click on the card acts at once and the keyboard stays where it was.
        options.panel = true;
        options.no_shadow = true;
        context.windows().add(new WebWindow(options, profile, context));
        return core::Status{};
      });
}

void ShellStartup::create_main_window() {
  const auto& config = app::config::app_config();
  const auto& main = config.main_window;
  WebWindowOptions options;
  options.label = to_qt(main.label);
  options.title = to_qt(main.title);
  options.size =
      QSize(static_cast<int>(main.inner_size.width), static_cast<int>(main.inner_size.height));
  // The minimum is optional in the configuration; without one the option keeps its default.
  if (main.min_inner_size) {
    options.minimum_size = QSize(static_cast<int>(main.min_inner_size->width),
                                 static_cast<int>(main.min_inner_size->height));
  }
  context_.windows().add(new WebWindow(options, profile_, context_));
}

void ShellStartup::initialize_reminders() {
  app::App& app = context_.app();
  // The reminders get the wall-clock time read at this moment, in milliseconds, together with the
  // folders result and the state they fill.
  reminders::initialize(app.folders(), app.clock().wall_ms(), app.state().reminders);
}

void ShellStartup::initialize_launch_at_startup(bool fresh_install, bool migration_pending) {
  app::App& app = context_.app();
  app::initialize_launch_at_startup(app, app.state(), fresh_install, migration_pending);
}

void ShellStartup::setup_main_window() {
  app::App& app = context_.app();
  // The returned handler is kept here so that it lives on after this step; release_event_handlers
  // lets it go.
  main_window_events_ = windows::setup_main_window(app, app.state(), context_.skills());
}

core::Status ShellStartup::present_main_window() {
  app::App& app = context_.app();
  return windows::present_main_window(app, app.state(), context_.skills());
}

core::Status ShellStartup::create_screensaver_window() {
  // The builder reports success once the window is in the registry, and that status goes back
  // through the create call to the start-up step.
  return wellness::create_screensaver_window(
      context_.app(), [this](const wellness::ScreensaverWindowSpec& spec) -> core::Status {
        WebWindowOptions options;
        options.label = to_qt(spec.label);
        options.page_query = to_qt(spec.page_query);
        options.title = to_qt(spec.title);
        // Size and position are each optional in the spec; one that is absent leaves the default
        // of WebWindowOptions in place, so a spec with only a position is valid.
        if (spec.size) {
          options.size = QSize(static_cast<int>(std::lround(spec.size->width)),
                               static_cast<int>(std::lround(spec.size->height)));
        }
        if (spec.position) {
          // std::lround rounds halves away from zero, so on a screen left of the origin an x of
          // -0.5 becomes -1, where a cast would give 0.
          options.position = QPoint(static_cast<int>(std::lround(spec.position->x)),
                                    static_cast<int>(std::lround(spec.position->y)));
        }
        // Frameless, on top, translucent, hidden and shown without activating, as every panel;
        // a presented overlay takes the keyboard (its close key).
        options.panel = true;
        options.panel_takes_focus = true;
        context_.windows().add(new WebWindow(options, profile_, context_));
        return {};
      });
}

core::Status ShellStartup::create_pet_window() {
  app::App& app = context_.app();
  // This clearing step comes first, so the pet window is created after it and not against a target
  // from before.
  windows::clear_pet_move_in_target_on_main_reload(app, app.state(), context_.pet_window_hooks());
  return windows::create_pet_window(
      app, app.state(), context_.pet_window_hooks(),
      [this](const windows::PetWindowSpec& spec) -> core::Status {
        WebWindowOptions options;
        options.label = to_qt(spec.label);
        // The spec's query passes through a function that may adapt it to the build, so the page
        // opened need not be exactly the one the spec names.
        options.page_query = to_qt(windows::pet_page_query_for_this_build(spec.page_query));
        options.title = to_qt(spec.title);
        options.size = QSize(static_cast<int>(std::lround(spec.inner_size.width)),
                             static_cast<int>(std::lround(spec.inner_size.height)));
        // Unlike the screensaver and Ask panels, this one does not ask for keyboard focus.
        options.panel = true;
        auto* window = new WebWindow(options, profile_, context_);
        context_.windows().add(window);
        // The pet surface works on the window and on the web view inside it, so it can be attached
        // only once both exist; every new pet window has to be attached again.
        context_.pet_surface().attach(window, &window->view());
        return {};
      });
}

windows::PetWindowHooks& ShellStartup::pet_window_hooks() {
  return context_.pet_window_hooks();
}

ask::AskWindowState& ShellStartup::ask_window_state() {
  return context_.ask();
}

ShellSkills& ShellStartup::skills() {
  return context_.skills();
}

void ShellStartup::register_assistant_tutorial_runtime() {
  context_.skills().register_runtime();
}

core::Status ShellStartup::create_ask_window() {
  app::App& app = context_.app();
  return ask::create_ask_window(app, app.state(), [this](const ask::AskWindowSpec& spec) {
    WebWindowOptions options = sized_window_options(spec);
    // Frameless, on top, translucent and hidden, as every panel; this one takes the keyboard.
    options.panel = true;
    // Focus follows the spec here, where the screensaver and tutorial builders ask for it
    // unconditionally.
    options.panel_takes_focus = spec.focusable;
    context_.windows().add(new WebWindow(options, profile_, context_));
    return core::Status{};
  });
}

void ShellStartup::register_report_window_state() {
  // Only stores the builder; it captures this object, so release_event_handlers calls release on
  // the report state before this object goes.
  context_.reports().register_state([this](const ask::ReportWindowSpec& spec) -> core::Status {
    WebWindowOptions options = sized_window_options(spec);
    auto* window = new WebWindow(options, profile_, context_);
    // The user's close ends the window; the next report builds a new one with a new page.
    window->setAttribute(Qt::WA_DeleteOnClose);
    context_.windows().add(window);
    // This builder shows its window itself: it is made visible, put above the others and then
    // given the focus, so the report appears in front as soon as it is built.
    window->show();
    window->raise();
    window->activateWindow();
    return core::Status{};
  });
}

void ShellStartup::setup_ask_window() {
  app::App& app = context_.app();
  ask_window_events_ = ask::setup_ask_window(app, context_.ask());
}

core::Status ShellStartup::setup_tray() {
  // set_tray has to run before this step. Without a tray the step returns an error status and
  // dereferences nothing.
  if (tray_ == nullptr) {
    return core::err("the tray is not attached to the application");
  }
  return tray_->setup();
}

std::function<core::RemovalTally()> ShellStartup::installation_leftover_sweep() {
  // The folder is read now and stored in the closure, so the sweep can run later without touching
  // this object or the context.
  return [installed = context_.updates().installed_folder()] {
    return updates::sweep_update_leftovers(installed);
  };
}

void ShellStartup::initialize_app_heartbeat() {
  // The timers are made first because the heartbeat setup takes a reference to them. Their member
  // is also declared before the cuts, so on destruction the cuts go first.
  heartbeat_timers_ = std::make_shared<QtMainThreadTimers>();
  heartbeat_cuts_ = diagnostics::initialize_app_heartbeat(context_.app(), *heartbeat_timers_);
}

void ShellStartup::register_network_events() {
  device::network_events::process_network_events().register_emitter(context_.app().events());
}

void ShellStartup::release_event_handlers() {
  // The id exists only after register_window_events has run. Clearing it keeps a second call from
  // removing the same listener twice.
  if (update_listener_) {
    context_.app().window_system().unlisten(*update_listener_);
    update_listener_.reset();
  }
  context_.reports().release();
  device::network_events::process_network_events().release();
  // Only the cuts are dropped here; the timers they were set up with stay until this object is
  // destroyed.
  heartbeat_cuts_.reset();
  // A shared pointer keeps the deleter from where the object was made, so this reset works with
  // the type only forward-declared.
  window_events_.reset();
  main_window_events_.reset();
  ask_window_events_.reset();
}

} // namespace zorlan::shell
