/*
 * Stands in for the desktop side and the action side of the tray, so that a test drives the real
 * controller and then looks at what it did. FakeTray makes the items and the menu, hands them out
 * through the platform interfaces and keeps shared pointers to the concrete types for the test.
 * Failures are chosen beforehand through public fields, and a refused text or menu change leaves
 * the old state in place. TrayFixture ties the fakes to an application and one controller.
 */
#pragma once

// A desktop tray and tray actions that record what the tray model asks of them.

#include "app/app_state.h"
#include "app/tray/tray_actions.h"
#include "app/tray/tray_controller.h"
#include "core/executor.h"
#include "platform/tray.h"
#include "support/app_fixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorlan::test {

// An item whose text can be set and read from different threads, since both take the lock.
class FakeTrayItem final : public platform::TrayMenuItem {
public:
  FakeTrayItem(std::string id, std::string text, bool slider)
      : id_(std::move(id)), text_(std::move(text)), slider_(slider) {}
  const std::string& id() const override { return id_; }
  core::Status set_text(std::string_view text) override {
    std::lock_guard lock(mutex_);
    if (refuse_text) {
      return core::err("the desktop refused the text");
    }
    text_ = std::string(text);
    return {};
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool slider() const { return slider_; }

  bool refuse_text = false;

private:
  mutable std::mutex mutex_;
  std::string id_;
  std::string text_;
  bool slider_;
};

// Holds the items in menu order and refuses what cannot be done: a position past the end, an item
// already present or the removal of one that is absent.
class FakeTrayMenu final : public platform::TrayMenu {
public:
  explicit FakeTrayMenu(std::vector<std::shared_ptr<platform::TrayMenuItem>> items)
      : items_(std::move(items)) {}
  core::Status insert(std::size_t position,
                      const std::shared_ptr<platform::TrayMenuItem>& item) override {
    // A position equal to the size appends. Items are compared as shared pointers, so two items
    // with the same id can both be in the menu.
    if (refuse_changes || position > items_.size() ||
        std::find(items_.begin(), items_.end(), item) != items_.end()) {
      return core::err("the menu refused the insertion");
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), item);
    return {};
  }
  core::Status remove(const std::shared_ptr<platform::TrayMenuItem>& item) override {
    const auto found = std::find(items_.begin(), items_.end(), item);
    if (refuse_changes || found == items_.end()) {
      return core::err("the menu refused the removal");
    }
    items_.erase(found);
    return {};
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> ids;
    for (const auto& item : items_) {
      ids.push_back(item->id());
    }
    return ids;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> texts;
    for (const auto& item : items_) {
      // Needs each item to be a FakeTrayItem, as those FakeTray makes are.
      texts.push_back(static_cast<FakeTrayItem&>(*item).text());
    }
    return texts;
  }

  // Set by FakeTray::create_menu when fail_at is "insert"; it stops removals as well.
  bool refuse_changes = false;

private:
  std::vector<std::shared_ptr<platform::TrayMenuItem>> items_;
};

struct SliderConfiguration {
  platform::TraySliderTexts texts;
  double scale = 0;
};

// Goes through the steps of building a tray and fails the one named in fail_at. An unset fail_at
// is unequal to each name, so then no step fails. Only the slider configurations are behind the
// mutex; the other fields are plain.
class FakeTray final : public platform::Tray {
public:
  // The step that fails: "item:<id>", "menu", "insert" (into the menu), "icon" or "show".
  std::optional<std::string> fail_at;

  core::Result<std::shared_ptr<platform::TrayMenuItem>>
  create_item(std::string_view id, std::string_view text) override {
    return make(id, text, false);
  }
  core::Result<std::shared_ptr<platform::TrayMenuItem>>
  create_slider_item(std::string_view id, std::string_view text) override {
    return make(id, text, true);
  }
  core::Result<std::shared_ptr<platform::TrayMenu>>
  create_menu(const std::vector<std::shared_ptr<platform::TrayMenuItem>>& in_menu) override {
    if (fail_at == "menu") {
      return core::err("no menu");
    }
    menu = std::make_shared<FakeTrayMenu>(in_menu);
    // The menu itself is still made, so the failure shows only at a later change to it.
    menu->refuse_changes = fail_at == "insert";
    return std::shared_ptr<platform::TrayMenu>(menu);
  }
  core::Status load_icon() override {
    return fail_at == "icon" ? core::Status(core::err("no icon")) : core::Status();
  }
  core::Status show(platform::TrayItemOptions given) override {
    if (fail_at == "show") {
      return core::err("no tray");
    }
    options = std::move(given);
    shown = true;
    return {};
  }
  void configure_slider(const platform::TraySliderTexts& texts, double scale) override {
    std::lock_guard lock(mutex_);
    slider_configurations_.push_back({texts, scale});
  }

  // Returns a copy, so the test can go through it without the lock while more are added.
  std::vector<SliderConfiguration> slider_configurations() const {
    std::lock_guard lock(mutex_);
    return slider_configurations_;
  }
  // Null when the id was never made; if an id was made twice, the first one is returned.
  std::shared_ptr<FakeTrayItem> item(std::string_view id) const {
    for (const auto& made : items) {
      if (made->id() == id) {
        return made;
      }
    }
    return nullptr;
  }

  std::vector<std::shared_ptr<FakeTrayItem>> items; // in the order they were made
  std::shared_ptr<FakeTrayMenu> menu;
  platform::TrayItemOptions options;
  bool shown = false;

private:
  core::Result<std::shared_ptr<platform::TrayMenuItem>> make(std::string_view id,
                                                             std::string_view text, bool slider) {
    // With fail_at "item:quit" only the item with the id quit fails, and it is not added to items.
    if (fail_at == "item:" + std::string(id)) {
      return core::err("no item");
    }
    items.push_back(std::make_shared<FakeTrayItem>(std::string(id), std::string(text), slider));
    return std::shared_ptr<platform::TrayMenuItem>(items.back());
  }

  mutable std::mutex mutex_;
  std::vector<SliderConfiguration> slider_configurations_;
};

// Records actions instead of carrying them out, and answers the queries from fields the test sets.
class FakeTrayActions final : public app::tray::TrayActions {
public:
  bool main_visible = false;
  core::Result<app::tray::AskNativeState> ask_state = core::err("Ask is not built");
  bool tutorial_takes_shortcut = false;
  std::optional<std::string> refuse_scale; // the error set_pet_scale answers
  std::vector<std::string> calls;          // every action but the visibility query
  std::vector<double> scales;              // what set_pet_scale was given, in order
  std::function<void(double)> while_setting_scale;

  bool is_main_window_visible() override { return main_visible; }
  core::Status hide_main_window() override { return record("hide_main_window"); }
  core::Status present_main_window() override { return record("present_main_window"); }
  // Like the visibility query, it leaves no entry in calls.
  core::Result<app::tray::AskNativeState> ask_native_state() override { return ask_state; }
  core::Status request_ask_window_close() override { return record("request_ask_window_close"); }
  bool assistant_tutorial_shortcut() override {
    calls.emplace_back("assistant_tutorial_shortcut");
    return tutorial_takes_shortcut;
  }
  core::Result<app::Settings> toggle_pet() override {
    calls.emplace_back("toggle_pet");
    return app::Settings{};
  }
  // Noted in scales, not in calls, and before a refusal, so refused scales are there too.
  core::Result<app::Settings> set_pet_scale(double scale) override {
    scales.push_back(scale);
    // Runs in the middle of the call, so a test can act or look while the scale is still being
    // set.
    if (while_setting_scale) {
      while_setting_scale(scale);
    }
    if (refuse_scale) {
      return core::err(*refuse_scale);
    }
    return app::Settings{};
  }
  void request_exit(int code) override { calls.push_back("request_exit " + std::to_string(code)); }

private:
  core::Status record(std::string call) {
    calls.push_back(std::move(call));
    return {};
  }
};

// The tray model over an application with fakes for the desktop and the other subsystems.
struct TrayFixture {
  // f is declared before state, so it is ready when state takes its reference from it.
  explicit TrayFixture(app::Settings settings = app::Settings{})
      : state(f.manage(std::move(settings))) {}
  // ASSERT_TRUE returns from this method only; the calling test goes on after a failure.
  void set_up_tray() { ASSERT_TRUE(controller.setup_tray().ok()); }

  AppFixture f;
  app::AppState& state;
  FakeTray tray;
  FakeTrayActions actions;
  core::ManualExecutor runtime;
  // Declared last because it is built from the members above, and so it is destroyed before them.
  app::tray::TrayController controller{f.app(), actions, tray, runtime};
};

} // namespace zorlan::test
