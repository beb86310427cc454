/*
 * Checks the tray menu from its building to its clicks, with a fake desktop and fake window
 * actions. Setup makes the items, stores their handles in the application state and shows the
 * icon; later updates find the items through those handles and recompute the texts from the
 * settings and the windows. Clicks and slider values are queued on the executor, so a test sees
 * their effect after running it. Setup must come before clicks are sent, as it hands the fake
 * desktop its handlers.
 */
#include "app/tray/tray_controller.h"
#include "app/tray/tray_texts.h"
#include "core/executor.h"
#include "support/app_fixture.h"
#include "support/tray_fakes.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace zorlan::app::tray {
namespace {

using Texts = std::vector<std::string>;
using Ids = std::vector<std::string>;

// The exception destroys the guard while it unwinds, and that marks the lock as poisoned. It is
// caught here, so the test itself goes on with a lock that fails from now on.
template <class T> void poison(core::Guarded<T>& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

using test::TrayFixture;

TEST(SetupTray, BuildsTheMenuFromTheSettingsAndTheWindows) {
  const struct {
    const char* name;
    // Changes default settings before the fixture takes them, so the menu is built from them at
    // once and not relabelled later.
    std::function<void(Settings&)> settings;
    bool main_visible;
    Texts menu;
  } cases[] = {
      {"at start, in English",
       [](Settings&) {},
       false,
       {"Open Corvelle", "Hide Pet", "Display size 100%", "Exit"}},
      {"main window presented at start-up",
       [](Settings&) {},
       true,
       {"Close Corvelle", "Hide Pet", "Display size 100%", "Exit"}},
      {"pet hidden, half size",
       [](Settings& s) {
         s.pet_enabled = false;
         s.pet_scale = 0.5;
       },
       false,
       {"Open Corvelle", "Show Pet", "Display size 50%", "Exit"}},
      {"Japanese",
       [](Settings& s) { s.locale = "ja"; },
       false,
       {"アプリを開く", "ペットを非表示にする", "表示サイズ 100%", "終了"}},
      {"Korean, main visible",
       [](Settings& s) { s.locale = "ko"; },
       true,
       {"앱 닫기", "펫 숨기기", "표시 크기 100%", "종료"}},
      {"Spanish is not released: English",
       [](Settings& s) { s.locale = "es"; },
       false,
       {"Open Corvelle", "Hide Pet", "Display size 100%", "Exit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    c.settings(settings);
    TrayFixture t(settings);
    // Decides between the "Open" and "Close" text of the first item; it belongs to the window, not
    // to the settings.
    t.actions.main_visible = c.main_visible;

    ASSERT_TRUE(t.controller.setup_tray().ok());
    ASSERT_TRUE(t.tray.menu);
    // The shortcut is not available by default, so the Ask item is missing from all these menus.
    EXPECT_EQ(t.tray.menu->ids(), (Ids{"open_app", "toggle_pet", "pet_scale", "quit"}));
    EXPECT_EQ(t.tray.menu->texts(), c.menu);
  }
}

TEST(SetupTray, MakesTheItemsStoresTheHandlesAndShowsTheIcon) {
  TrayFixture t;
  ASSERT_TRUE(t.controller.setup_tray().ok());

  Ids made;
  for (const auto& item : t.tray.items) {
    made.push_back(item->id());
  }
  // The Ask item is made even while it is out of the menu, so that it can be inserted later
  // without being built anew.
  EXPECT_EQ(made, (Ids{"open_app", "open_ask", "toggle_pet", "pet_scale", "quit"}));
  EXPECT_TRUE(t.tray.item("pet_scale")->slider()) << "the pet-size item is the slider";
  EXPECT_FALSE(t.tray.item("quit")->slider());
  EXPECT_EQ(t.tray.item("open_ask")->text(), "Open Ask");

  EXPECT_EQ(**t.state.open_app_item.lock(), t.tray.item("open_app"));
  EXPECT_EQ(**t.state.ask_item.lock(), t.tray.item("open_ask")) << "stored though not inserted";
  EXPECT_EQ(**t.state.toggle_item.lock(), t.tray.item("toggle_pet"));
  EXPECT_EQ(**t.state.scale_item.lock(), t.tray.item("pet_scale"));
  EXPECT_EQ(**t.state.quit_item.lock(), t.tray.item("quit"));
  EXPECT_EQ(**t.state.tray_menu.lock(), t.tray.menu);
  // Tells "made" from "inserted": the handle above is set, yet the item is not in the menu.
  EXPECT_FALSE(t.state.ask_item_in_menu.load());

  ASSERT_TRUE(t.tray.shown);
  EXPECT_EQ(t.tray.options.id, "zorlan");
  EXPECT_EQ(t.tray.options.tooltip, "Corvelle");
  EXPECT_EQ(t.tray.options.menu, t.tray.menu);

  // The slider gets its texts and scale separately from the menu items. Its scale text has no
  // percentage, since the number travels beside it.
  const auto slider = t.tray.slider_configurations();
  ASSERT_EQ(slider.size(), 1U);
  EXPECT_EQ(slider[0].texts.open_app, "Open Corvelle");
  EXPECT_EQ(slider[0].texts.toggle_pet, "Hide Pet");
  EXPECT_EQ(slider[0].texts.scale, "Display size");
  EXPECT_EQ(slider[0].texts.quit, "Exit");
  EXPECT_EQ(slider[0].scale, 1.0);
}

TEST(SetupTray, InsertsTheAskItemSecondWhileTheShortcutIsAvailable) {
  const struct {
    const char* name;
    // An unreadable Ask state is not an error of the setup: the item is still inserted, with the
    // text for a hidden window.
    core::Result<AskNativeState> ask_state;
    const char* ask_text;
  } cases[] = {
      {"Ask hidden", AskNativeState{true, false}, "Open Ask"},
      {"Ask visible", AskNativeState{true, true}, "Close Ask"},
      {"Ask state unknown", core::err("cannot read"), "Open Ask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrayFixture t;
    t.state.ask_shortcut_available = true;
    t.actions.ask_state = c.ask_state;
    ASSERT_TRUE(t.controller.setup_tray().ok());
    EXPECT_EQ(t.tray.menu->ids(), (Ids{"open_app", "open_ask", "toggle_pet", "pet_scale", "quit"}));
    EXPECT_EQ(t.tray.item("open_ask")->text(), c.ask_text);
    EXPECT_TRUE(t.state.ask_item_in_menu.load());
  }
}

TEST(SetupTray, AnswersTheDesktopsErrorAtEachStep) {
  const struct {
    // Names the step at which the fake desktop fails; the rows follow the order of the setup.
    const char* fail_at;
    const char* error;
    bool handles_stored;
  } cases[] = {
      {"item:open_app", "no item", false},
      {"item:open_ask", "no item", false},
      {"item:toggle_pet", "no item", false},
      {"item:pet_scale", "no item", false},
      {"item:quit", "no item", false},
      {"menu", "no menu", false},
      {"insert", "the menu refused the insertion", false},
      {"icon", "no icon", false},
      {"show", "no tray", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_at);
    TrayFixture t;
    // Without the shortcut nothing would be inserted, and the "insert" row could not fail.
    t.state.ask_shortcut_available = true; // so that the Ask item is inserted
    t.tray.fail_at = c.fail_at;
    auto setup = t.controller.setup_tray();
    ASSERT_FALSE(setup.ok());
    EXPECT_EQ(setup.error(), c.error);
    // Handles are stored after the menu is complete and before the icon is shown. A failure at
    // "show" is therefore the one that leaves them behind; the quit item stands for the others.
    EXPECT_EQ(**t.state.quit_item.lock() != nullptr, c.handles_stored);
    EXPECT_FALSE(t.tray.shown);
  }
}

TEST(SetupTrayDeathTest, APoisonedSlotLockStopsTheProcess) {
  // One row for each slot that setup fills. The message names the slot, so a mix-up between two of
  // them would be noticed.
  const struct {
    std::function<void(AppState&)> poison_slot;
    const char* message;
  } cases[] = {
      {[](AppState& s) { poison(s.open_app_item); }, "open app item lock poisoned: poisoned lock"},
      {[](AppState& s) { poison(s.ask_item); }, "Ask item lock poisoned: poisoned lock"},
      {[](AppState& s) { poison(s.tray_menu); }, "tray menu lock poisoned: poisoned lock"},
      {[](AppState& s) { poison(s.toggle_item); }, "toggle item lock poisoned: poisoned lock"},
      {[](AppState& s) { poison(s.scale_item); }, "scale item lock poisoned: poisoned lock"},
      {[](AppState& s) { poison(s.quit_item); }, "quit item lock poisoned: poisoned lock"},
  };
  for (const auto& c : cases) {
    TrayFixture t;
    c.poison_slot(t.state);
    // The call runs in a child process, so its end does not stop the loop; the text is looked for
    // in what the child wrote to its error output.
    EXPECT_DEATH((void)t.controller.setup_tray(), c.message);
  }
}

TEST(UpdateTrayLabels, RecomputesEveryTextFromTheSettingsAndTheWindows) {
  TrayFixture t;
  ASSERT_TRUE(t.controller.setup_tray().ok());
  {
    // The guard lives in this inner block. It has to be released before update_tray_labels, which
    // takes the same lock.
    auto settings = t.state.settings.lock();
    (*settings)->locale = "ko";
    (*settings)->pet_enabled = false;
    (*settings)->pet_scale = 0.1;
  }
  t.actions.main_visible = true;
  t.controller.update_tray_labels();

  // A stored scale of 0.1 lies below the range and is shown as 25%, the smallest size; the slider
  // below gets 0.25 to match.
  EXPECT_EQ(t.tray.menu->texts(), (Texts{"앱 닫기", "펫 표시", "표시 크기 25%", "종료"}));
  // The Ask item is not in this menu, but its text is kept current, so it is right when the item
  // is inserted.
  EXPECT_EQ(t.tray.item("open_ask")->text(), "Ask 열기");
  const auto slider = t.tray.slider_configurations();
  // The first configuration came from the setup, the second from this update.
  ASSERT_EQ(slider.size(), 2U);
  EXPECT_EQ(slider[1].texts.open_app, "앱 닫기");
  EXPECT_EQ(slider[1].texts.toggle_pet, "펫 표시");
  EXPECT_EQ(slider[1].texts.scale, "표시 크기");
  EXPECT_EQ(slider[1].scale, 0.25);
}

TEST(UpdateTrayLabels, APoisonedSettingsLockGivesTheDefaults) {
  Settings settings;
  settings.locale = "ja";
  settings.pet_enabled = false;
  settings.pet_scale = 0.5;
  TrayFixture t(settings);
  ASSERT_TRUE(t.controller.setup_tray().ok());
  // Poisoned after the setup, so the menu starts out Japanese at 50% and the change back to the
  // defaults can be seen.
  poison(t.state.settings);
  t.controller.update_tray_labels();
  EXPECT_EQ(t.tray.menu->texts(),
            (Texts{"Open Corvelle", "Hide Pet", "Display size 100%", "Exit"}));
  EXPECT_EQ(t.tray.slider_configurations().back().scale, 1.0);
}

TEST(UpdateTrayLabels, SkipsPoisonedSlotsAndRefusedTextsAndGoesOn) {
  TrayFixture t;
  ASSERT_TRUE(t.controller.setup_tray().ok());
  // Two items cannot be reached through their slots and a third refuses its text. Each is a
  // different point at which an update could stop too early.
  poison(t.state.toggle_item);
  poison(t.state.scale_item);
  t.tray.item("open_app")->refuse_text = true;
  {
    auto settings = t.state.settings.lock();
    (*settings)->locale = "ja";
  }
  t.controller.update_tray_labels();
  // The three hindered items keep their texts from the setup. The quit item comes after them and
  // is Japanese, so none of the failures ended the update.
  EXPECT_EQ(t.tray.menu->texts(),
            (Texts{"Open Corvelle", "Hide Pet", "Display size 100%", "終了"}));
  EXPECT_EQ(t.tray.item("open_ask")->text(), "質問を開く");
  EXPECT_EQ(t.tray.slider_configurations().back().texts.toggle_pet, "ペットを非表示にする")
      << "the slider still hears the texts";
}

TEST(UpdateTrayLabels, BeforeSetupOnlyTheSliderHears) {
  TrayFixture t;
  t.controller.update_tray_labels();
  EXPECT_TRUE(t.tray.items.empty());
  // Without handles there is nothing to relabel, but the slider is configured through the desktop
  // and needs no item.
  ASSERT_EQ(t.tray.slider_configurations().size(), 1U);
  EXPECT_EQ(t.tray.slider_configurations()[0].texts.open_app, "Open Corvelle");
}

TEST(TrayIcon, ALeftClickPresentsTheMainWindowAndOthersDoNothing) {
  TrayFixture t;
  ASSERT_TRUE(t.controller.setup_tray().ok());
  // The handler calls the window action directly, so no executor has to be run here, unlike for
  // the menu clicks.
  t.tray.options.on_icon_event(platform::TrayIconEvent::Other);
  EXPECT_TRUE(t.actions.calls.empty());
  t.tray.options.on_icon_event(platform::TrayIconEvent::LeftClick);
  EXPECT_EQ(t.actions.calls, Ids{"present_main_window"});
}

TEST(MenuClicks, EachItemRunsItsActionAsATask) {
  const struct {
    const char* name;
    const char* id;
    // Applied after the setup, so the action is chosen by the state at the time of the click and
    // not by the text that the menu shows.
    std::function<void(test::FakeTrayActions&)> given;
    Ids calls;
    // Whether the main window is sent the shortcut event. The tutorial is asked first, and the
    // event follows only if it does not take the shortcut for itself.
    bool shortcut_event;
  } cases[] = {
      {"quit", "quit", [](auto&) {}, {"request_exit 0"}, false},
      {"open app, main hidden", "open_app", [](auto&) {}, {"present_main_window"}, false},
      {"open app, main visible",
       "open_app",
       [](auto& a) { a.main_visible = true; },
       {"hide_main_window"},
       false},
      {"toggle pet", "toggle_pet", [](auto&) {}, {"toggle_pet"}, false},
      {"open Ask, Ask visible",
       "open_ask",
       [](auto& a) {
         a.ask_state = AskNativeState{true, true};
       },
       {"request_ask_window_close"},
       false},
      {"open Ask, Ask hidden",
       "open_ask",
       [](auto& a) {
         a.ask_state = AskNativeState{true, false};
       },
       {"assistant_tutorial_shortcut"},
       true},
      {"open Ask, state unknown", "open_ask", [](auto&) {}, {"assistant_tutorial_shortcut"}, true},
      {"open Ask while the assistant tutorial runs",
       "open_ask",
       [](auto& a) { a.tutorial_takes_shortcut = true; },
       {"assistant_tutorial_shortcut"},
       false},
      {"pet scale", "pet_scale", [](auto&) {}, {}, false},
      {"unknown", "open_settings", [](auto&) {}, {}, false},
      {"identifiers compare byte for byte", "QUIT", [](auto&) {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrayFixture t;
    ASSERT_TRUE(t.controller.setup_tray().ok());
    c.given(t.actions);
    t.tray.options.on_menu_click(c.id);
    // The menu's callback must return at once; the action waits as a task.
    EXPECT_TRUE(t.actions.calls.empty()) << "nothing runs on the clicking thread";
    // One task is queued whatever the id is. For the slider's item and for unknown ids it runs and
    // does nothing.
    EXPECT_EQ(t.runtime.run_all(), 1U);
    EXPECT_EQ(t.actions.calls, c.calls);

    std::vector<test::EmittedEvent> expected;
    // The list is empty in the other cases, so the size check below also catches an event that
    // should not have been sent.
    if (c.shortcut_event) {
      expected.push_back({"main", "ask://shortcut-requested", "null"});
    }
    const auto emitted = t.f.emitter_.events();
    ASSERT_EQ(emitted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(emitted[i].label, expected[i].label);
      EXPECT_EQ(emitted[i].event, expected[i].event);
      EXPECT_EQ(emitted[i].payload, expected[i].payload);
    }
  }
}

TEST(TraySlider, ValuesGoThroughTheScaleQueueToThePetsScale) {
  TrayFixture t;
  ASSERT_TRUE(t.controller.setup_tray().ok());
  // Both values arrive before the task runs, so 0.63 is replaced by 1.2 and never reaches the pet.
  t.tray.options.on_slider_scale(0.63);
  t.tray.options.on_slider_scale(1.2);
  EXPECT_TRUE(t.actions.scales.empty());
  t.runtime.run_all();
  EXPECT_EQ(t.actions.scales, std::vector<double>{1.2});
}

} // namespace
} // namespace zorlan::app::tray
