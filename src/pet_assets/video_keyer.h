#pragma once

// The keying step as the downloads see it: one green-screen file in, one movie with alpha out,
// the caller waiting for the outcome. Tests put a keyer of their own in its place.

#include "pet_assets/keying/keying_pool.h"

#include <filesystem>

namespace zorlan::pet_assets {

class VideoKeyer {
public:
  virtual ~VideoKeyer() = default;
  // Writes the keyed movie at `output` (an older file there stays on failure) and blocks until
  // the run has ended.
  virtual video_key::KeyingOutcome key(const std::filesystem::path& input,
                                       const std::filesystem::path& output) = 0;
};

// Hands each run to the keying pool and waits for it there, so the minutes of ffmpeg never
// sit on a pool that serves commands or transfers.
class PooledVideoKeyer final : public VideoKeyer {
public:
  PooledVideoKeyer(core::Executor& keying_pool, video_key::KeyingSettings settings = {})
      : keyer_(keying_pool, std::move(settings)) {}

  video_key::KeyingOutcome key(const std::filesystem::path& input,
                               const std::filesystem::path& output) override;

private:
  video_key::GreenScreenKeyer keyer_;
};

} // namespace zorlan::pet_assets
