#pragma once

// Applies the slider's values one at a time. A drag reports every movement; while one value
// is being applied, newer ones replace each other and only the newest is applied next.

#include "core/executor.h"
#include "core/guarded.h"
#include "core/result.h"

#include <functional>
#include <optional>

namespace zorlan::app::tray {

class ScaleQueue {
public:
  // `apply` stores a scale (a failure is logged and followed by `relabel`, so that the tray
  // shows the stored scale again). Tasks run on `runtime`; the queue must outlive them.
  ScaleQueue(core::Executor& runtime, std::function<core::Status(double)> apply,
             std::function<void()> relabel);

  // Any thread. The scale is made 1.0 when not finite, else clamped to [0.25, 1.8].
  void submit(double scale);

private:
  struct Pending {
    std::optional<double> scale;
    bool running = false; // whether a task exists that will apply `scale`
  };

  void drain();

  core::Executor& runtime_;
  std::function<core::Status(double)> apply_;
  std::function<void()> relabel_;
  core::Guarded<Pending> pending_;
};

} // namespace zorlan::app::tray
