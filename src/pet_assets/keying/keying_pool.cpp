/*
 * Runs keying as a posted task and passes status and diagnostic together to the callback.
 */
#include "pet_assets/keying/keying_pool.h"

namespace zorlan::pet_assets::video_key {

void GreenScreenKeyer::key(std::filesystem::path input, std::filesystem::path output, Done done) {
  // Paths and callback are moved in, since key returns before the task ends.
  pool_.post([this, input = std::move(input), output = std::move(output), done = std::move(done)] {
    KeyingOutcome outcome;
    outcome.status =
        key_green_screen_with_diagnostics(input, output, outcome.diagnostic, settings_);
    done(std::move(outcome));
  });
}

} // namespace zorlan::pet_assets::video_key
