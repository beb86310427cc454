#pragma once

// Hands keying runs to a pool of their own. A run holds its thread for minutes, so it must never
// sit on the main thread or on the runtime pool that serves commands and events; give this a
// dedicated ThreadPool (core/executor.h) sized for the runs that may overlap.

#include "core/executor.h"
#include "pet_assets/keying/green_screen_key.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace zorlan::pet_assets::video_key {

struct KeyingOutcome {
  core::Status status;
  std::optional<FfmpegFailureDiagnostic> diagnostic;
};

class GreenScreenKeyer {
public:
  GreenScreenKeyer(core::Executor& keying_pool, KeyingSettings settings)
      : pool_(keying_pool), settings_(std::move(settings)) {}

  using Done = std::function<void(KeyingOutcome)>;
  // Returns at once; `done` runs on the keying pool once the run has ended. The keyer must
  // outlive the runs it has handed out.
  void key(std::filesystem::path input, std::filesystem::path output, Done done);

private:
  core::Executor& pool_;
  KeyingSettings settings_;
};

} // namespace zorlan::pet_assets::video_key
