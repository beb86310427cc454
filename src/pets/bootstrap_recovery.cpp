/*
 * Issues short-lived tickets for a page reload and lets a single one be redeemed in the lifetime
 * of a gate object. Preparing a ticket stores it with its context, generation and time, and
 * redeeming compares all of these. The time comes from the caller, so both calls must use the same
 * clock.
 */
#include "pets/bootstrap_recovery.h"

#include "core/json_writer.h"

#include <utility>

namespace zorlan::pets::pet_bootstrap_recovery {
namespace {

// A clock reading before `since` counts as no time elapsed.
std::chrono::nanoseconds elapsed(core::MonotonicTime since, core::MonotonicTime now) {
  return now > since ? std::chrono::duration_cast<std::chrono::nanoseconds>(now - since)
                     : std::chrono::nanoseconds::zero();
}

} // namespace

std::string to_json(const Preparation& preparation) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("status");
  if (const auto* ready = std::get_if<Ready>(&preparation)) {
    w.string("ready");
    w.key("ticket");
    w.unsigned_integer(ready->ticket);
  } else if (const auto* deferred = std::get_if<Deferred>(&preparation)) {
    w.string("deferred");
    w.key("retryAfterMs");
    w.unsigned_integer(deferred->retry_after_ms);
  } else {
    w.string("unavailable");
  }
  w.end_object();
  return out;
}

Preparation Recovery::prepare(std::string context, core::MonotonicTime now) {
  if (spent_) {
    return Unavailable{};
  }
  if (last_pet_load_) {
    const std::chrono::nanoseconds waited = elapsed(*last_pet_load_, now);
    if (waited < kPageLoadCooldown) {
      // Rounded up, so that waiting the reported time is enough: after 14.9996 s, 0.4 ms are left
      // and 1 is reported. At exactly 15 s a ticket is issued.
      const std::chrono::nanoseconds left = kPageLoadCooldown - waited;
      return Deferred{
          static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count())};
    }
  }
  ++last_ticket_;
  pending_ = PendingTicket{std::move(context), last_ticket_, generation_, now};
  return Ready{last_ticket_};
}

bool Recovery::redeem(std::uint64_t ticket, const std::string& context, core::MonotonicTime now) {
  if (!pending_ || spent_) {
    return false;
  }
  const PendingTicket& pending = *pending_;
  // The age limit is inclusive: a ticket exactly 5 s old still passes.
  if (pending.ticket != ticket || pending.generation != generation_ || pending.context != context ||
      elapsed(pending.prepared_at, now) > kTicketLife) {
    return false;
  }
  // Cleared only after the checks, because `pending` refers into it.
  pending_.reset();
  spent_ = true;
  return true;
}

} // namespace zorlan::pets::pet_bootstrap_recovery
