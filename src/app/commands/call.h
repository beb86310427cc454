#pragma once

// One command call as its handler sees it: the injected values and the arguments, already
// read by the dispatcher in the table's order and types.

#include "app/commands/command_table.h"
#include "core/json.h"

#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::app::commands {

using ArgValue = std::variant<std::monostate, std::string, bool, std::int64_t, std::uint64_t,
                              double, std::vector<std::string>, core::json::Value, std::any>;

class Call {
public:
  Call(App& app, std::string window, AppState* state, const CommandSpec& spec,
       std::vector<ArgValue> args)
      : app_(app), window_(std::move(window)), state_(state), spec_(spec), args_(std::move(args)) {}

  App& app() const { return app_; }
  const std::string& window() const { return window_; }
  AppState& state() const { return *state_; } // present whenever the command injects it
  const CommandSpec& spec() const { return spec_; }

  // Arguments by their index in the command's table entry.
  bool has(std::size_t i) const { return !std::holds_alternative<std::monostate>(args_[i]); }
  const std::string& text(std::size_t i) const { return std::get<std::string>(args_[i]); }
  bool boolean(std::size_t i) const { return std::get<bool>(args_[i]); }
  std::int64_t signed_integer(std::size_t i) const { return std::get<std::int64_t>(args_[i]); }
  std::uint64_t unsigned_integer(std::size_t i) const { return std::get<std::uint64_t>(args_[i]); }
  double number(std::size_t i) const { return std::get<double>(args_[i]); }
  const std::vector<std::string>& text_list(std::size_t i) const {
    return std::get<std::vector<std::string>>(args_[i]);
  }
  const core::json::Value& json(std::size_t i) const {
    return std::get<core::json::Value>(args_[i]);
  }
  template <class T> T& record(std::size_t i) {
    return std::any_cast<T&>(std::get<std::any>(args_[i]));
  }

private:
  App& app_;
  std::string window_;
  AppState* state_;
  const CommandSpec& spec_;
  std::vector<ArgValue> args_;
};

} // namespace zorlan::app::commands
