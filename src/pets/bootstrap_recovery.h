#pragma once

// The gate on reloading the pet window's page when its first frame never arrives. Every
// settings broadcast and pet data change voids a pending ticket through invalidate().

#include "core/clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::pets::pet_bootstrap_recovery {

struct PendingTicket {
  std::string context;
  std::uint64_t ticket = 0;
  std::uint64_t generation = 0;
  core::MonotonicTime prepared_at{};
};

class Recovery {
public:
  // Voids any pending ticket.
  void invalidate() {
    ++generation_;
    pending_.reset();
  }

  // The pet page started loading: voids any pending ticket and starts the cool-down in which
  // a new one is deferred.
  void note_page_load(core::MonotonicTime now) {
    invalidate();
    last_pet_load_ = now;
  }

  std::uint64_t generation() const { return generation_; }
  const std::optional<core::MonotonicTime>& last_page_load() const { return last_pet_load_; }
  const std::optional<PendingTicket>& pending() const { return pending_; }

private:
  std::optional<PendingTicket> pending_;
  std::optional<core::MonotonicTime> last_pet_load_;
  std::uint64_t generation_ = 0;
  std::uint64_t last_ticket_ = 0;
  bool spent_ = false;
};

} // namespace zorlan::pets::pet_bootstrap_recovery
