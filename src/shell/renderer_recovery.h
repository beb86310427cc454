#pragma once

// Brings the pages back after their renderer process ended. One renderer serves every page, so
// one crash reaches every window at once: the reports of one crash are folded into one reload
// of the windows that reported it, and a renderer that keeps dying soon after its reload is
// given more and more time before the next one.

#include "core/clock.h"
#include "core/timers.h"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zorlan::shell {

// A renderer that dies within this long of its pages' reload counts as dying again.
inline constexpr std::chrono::seconds kRendererQuickCrash{10};
// The wait before the reload after the first quick crash; it doubles with each further one.
inline constexpr std::chrono::milliseconds kRendererFirstBackoff{1000};
// Never more than this: the pages are the whole interface, so they are always tried again.
inline constexpr std::chrono::milliseconds kRendererMaxBackoff{60000};

class RendererRecovery {
public:
  // `reload` gets the labels of the windows whose renderer ended, once per crash, from a
  // callback of `timers`.
  using Reload = std::function<void(const std::set<std::string>& labels)>;

  RendererRecovery(core::Clock& clock, core::Timers& timers, Reload reload);
  ~RendererRecovery();
  RendererRecovery(const RendererRecovery&) = delete;
  RendererRecovery& operator=(const RendererRecovery&) = delete;

  // The renderer of `label`'s page ended with `status` ("crashed", "killed", ...) and
  // `exit_code`.
  void page_terminated(std::string label, std::string_view status, int exit_code);

private:
  void reload_now();

  core::Clock& clock_;
  core::Timers& timers_;
  Reload reload_;
  std::set<std::string> pending_labels_;
  std::optional<core::TimerId> pending_timer_;
  std::optional<core::MonotonicTime> last_reload_;
  int quick_crashes_ = 0;
};

} // namespace zorlan::shell
