#pragma once

// The gate on reloading the pet window's page when its first frame never arrives. Every
// settings broadcast and pet data change voids a pending ticket through invalidate(). The
// caller holds the gate's lock around every call.

#include "core/clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zorlan::pets::pet_bootstrap_recovery {

// A fresh page gets this long to come up before a reload may be granted.
inline constexpr std::chrono::seconds kPageLoadCooldown{15};
inline constexpr std::chrono::seconds kTicketLife{5};

struct PendingTicket {
  std::string context;
  std::uint64_t ticket = 0;
  std::uint64_t generation = 0;
  core::MonotonicTime prepared_at{};
};

struct Ready {
  std::uint64_t ticket = 0;
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Deferred {
  std::uint64_t retry_after_ms = 0; // 1 … 15000
  friend bool operator==(const Deferred&, const Deferred&) = default;
};
struct Unavailable {
  friend bool operator==(const Unavailable&, const Unavailable&) = default;
};
using Preparation = std::variant<Ready, Deferred, Unavailable>;

// {"status":"ready","ticket":n}, {"status":"deferred","retryAfterMs":n} or
// {"status":"unavailable"}.
std::string to_json(const Preparation& preparation);

class Recovery {
public:
  // Issues a ticket for `context`, replacing any pending one, unless a ticket was redeemed
  // already or the last page load is too recent.
  Preparation prepare(std::string context, core::MonotonicTime now);

  // True, and spent for good, when `ticket` is the pending one, nothing voided it, `context`
  // is byte for byte the one it was issued for and it is at most kTicketLife old. A refusal
  // changes nothing.
  bool redeem(std::uint64_t ticket, const std::string& context, core::MonotonicTime now);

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
