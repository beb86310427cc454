#include "shell/renderer_recovery.h"

#include "core/log.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorlan::shell {

RendererRecovery::RendererRecovery(core::Clock& clock, core::Timers& timers, Reload reload)
    : clock_(clock), timers_(timers), reload_(std::move(reload)) {}

RendererRecovery::~RendererRecovery() {
  if (pending_timer_) {
    timers_.cancel(*pending_timer_);
  }
}

void RendererRecovery::page_terminated(std::string label, std::string_view status, int exit_code) {
  pending_labels_.insert(std::move(label));
  if (pending_timer_) {
    return; // another page's report of the crash already scheduled the reload
  }
  const core::MonotonicTime now = clock_.monotonic();
  if (last_reload_ && now - *last_reload_ < kRendererQuickCrash) {
    ++quick_crashes_;
  } else {
    quick_crashes_ = 0;
  }
  // The first crash reloads on the next turn of the event loop, after the other pages have
  // reported the same crash; a page that crashes its renderer on every load would otherwise
  // keep a core busy restarting it, so each quick repeat doubles the wait, up to a minute.
  std::chrono::milliseconds delay{0};
  if (quick_crashes_ > 0) {
    delay = kRendererFirstBackoff;
    for (int i = 1; i < quick_crashes_ && delay < kRendererMaxBackoff; ++i) {
      delay *= 2;
    }
    delay = std::min(delay, kRendererMaxBackoff);
  }
  core::log_line("renderer",
                 fmt::format("the page renderer ended status={} exit_code={}: reloading its "
                             "pages in {} ms",
                             status, exit_code, delay.count()));
  pending_timer_ = timers_.schedule(delay, [this] { reload_now(); });
}

void RendererRecovery::reload_now() {
  pending_timer_.reset();
  last_reload_ = clock_.monotonic();
  const std::set<std::string> labels = std::move(pending_labels_);
  pending_labels_.clear();
  reload_(labels);
}

} // namespace zorlan::shell
