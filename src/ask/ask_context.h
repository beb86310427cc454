#pragma once

// What the Ask window's operations reach: the application, its state, the Ask window's own
// state, and the hooks of the pet and main windows (the overlay coordinator and the assistant
// tutorial).

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {
class MainWindowHooks;
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::ask {

struct AskWindowState;

// All outlive every call made with them.
struct AskContext {
  app::App& app;
  app::AppState& state;
  AskWindowState& ask;
  windows::PetWindowHooks& pet_hooks;
  windows::MainWindowHooks& main_hooks;
};

} // namespace zorlan::ask
