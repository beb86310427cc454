#include "app/tray/scale_queue.h"

#include "app/tray/scale_slider.h"
#include "core/log.h"

namespace zorlan::app::tray {

ScaleQueue::ScaleQueue(core::Executor& runtime, std::function<core::Status(double)> apply,
                       std::function<void()> relabel)
    : runtime_(runtime), apply_(std::move(apply)), relabel_(std::move(relabel)) {}

void ScaleQueue::submit(double scale) {
  {
    // A failure elsewhere must not stop the slider: the record stays usable as it is.
    auto pending = pending_.lock_ignoring_poison();
    pending->scale = slider_scale(scale);
    if (pending->running) {
      return;
    }
    pending->running = true;
  }
  runtime_.post([this] { drain(); });
}

void ScaleQueue::drain() {
  for (;;) {
    double scale = 0;
    {
      auto pending = pending_.lock_ignoring_poison();
      if (!pending->scale) {
        // Cleared under the same lock that found nothing waiting, so no value is left behind.
        pending->running = false;
        return;
      }
      scale = *pending->scale;
      pending->scale.reset();
    }
    if (auto applied = apply_(scale); !applied) {
      core::log_error("tray", "failed to set pet scale", applied.error());
      relabel_();
    }
  }
}

} // namespace zorlan::app::tray
