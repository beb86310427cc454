#pragma once

// An application with the tray set up, a pet window and a hidden Ask window on the fake
// desktop, and the Ask window's state.

#include "ask/ask_availability.h"
#include "ask/ask_window_state.h"
#include "platform/key_monitor.h"
#include "platform/window_edge_resize.h"
#include "support/tray_fakes.h"
#include "windows/pet_window_hooks.h"

#include <string>
#include <vector>

namespace zorlan::test {

class CountingReminders final : public ask::ReminderCapability {
public:
  int changes = 0;
  void handle_capability_change(app::App&) override { ++changes; }
};

class FixedKeyMonitor final : public platform::KeyMonitor {
public:
  bool available = true;
  bool global_available() override { return available; }
  void start(platform::KeyReportCallback) override {}
};

// No pointer to follow: every edge resize ends at once.
class StillPointerEdgeResize final : public platform::WindowEdgeResize {
public:
  bool track_window_edge_resize(std::string_view, std::uint8_t, double, double) override {
    return false;
  }
};

struct AskFixture {
  AskFixture() {
    t.set_up_tray();
    FakeWindow pet;
    pet.visible = true;
    t.f.desktop_.add_window("pet", pet);
    t.f.desktop_.add_window("ask");
  }

  app::App& app() { return t.f.app(); }
  app::AppState& state() { return t.state; }
  FakeDesktop& desktop() { return t.f.desktop_; }
  RecordingEmitter& emitter() { return t.f.emitter_; }
  FakeTrayMenu& menu() { return *t.tray.menu; }
  FakeTrayItem& ask_item() { return *t.tray.item("open_ask"); }

  void mark_presented() {
    (*state().pet_renderer_readiness.lock())->presented = app::PetRendererMark{};
  }
  // The payloads of "ask://native-state-changed", all sent to "main".
  std::vector<std::string> native_states() const {
    std::vector<std::string> payloads;
    for (const auto& event : t.f.emitter_.events()) {
      if (event.event == "ask://native-state-changed") {
        EXPECT_EQ(event.label, "main");
        payloads.push_back(event.payload);
      }
    }
    return payloads;
  }

  TrayFixture t;
  ask::AskWindowState ask;
  CountingReminders reminders;
  FixedKeyMonitor keys;
  windows::UnbuiltPetWindowHooks pet_hooks;
  StillPointerEdgeResize edge_resize;
};

} // namespace zorlan::test
