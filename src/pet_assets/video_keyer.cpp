/*
 * Turns the keyer's callback into a blocking call by waiting on a promise that the callback
 * fulfils.
 */
#include "pet_assets/video_keyer.h"

#include <future>
#include <memory>

namespace zorlan::pet_assets {

video_key::KeyingOutcome PooledVideoKeyer::key(const std::filesystem::path& input,
                                               const std::filesystem::path& output) {
  // Shared with the callback, which may still be inside set_value when the caller wakes.
  auto done = std::make_shared<std::promise<video_key::KeyingOutcome>>();
  auto outcome = done->get_future();
  keyer_.key(input, output,
             [done](video_key::KeyingOutcome result) { done->set_value(std::move(result)); });
  return outcome.get();
}

} // namespace zorlan::pet_assets
