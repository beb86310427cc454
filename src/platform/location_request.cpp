/*
 * Carries one location request from start to its single report. Fixes, source errors and the time
 * limit all end in finish, where the first to arrive wins. An unusable fix is dropped and leaves
 * the request waiting.
 */
#include "platform/location_request.h"

#include <cmath>
#include <utility>

namespace zorlan::platform {

ZorlanLocationRequest::ZorlanLocationRequest(LocationProvider::Completion completion,
                                             core::Clock& clock, core::Timers& timers)
    : callback_(std::move(completion)), clock_(clock), timers_(timers) {}

std::shared_ptr<ZorlanLocationRequest>
ZorlanLocationRequest::create(LocationProvider::Completion completion, core::Clock& clock,
                              core::Timers& timers) {
  // The constructor is private, so std::make_shared cannot reach it.
  return std::shared_ptr<ZorlanLocationRequest>(
      new ZorlanLocationRequest(std::move(completion), clock, timers));
}

void ZorlanLocationRequest::start(bool source_available) {
  // The timer holds the request until it has run, also after an earlier report.
  timers_.schedule(kTimeLimit, [self = shared_from_this()] { self->finish(2, std::nullopt); });
  if (!source_available) {
    finish(2, std::nullopt);
  }
}

void ZorlanLocationRequest::on_fix(const LocationFix& fix) {
  if (!(fix.accuracy >= 0)) { // NaN counts as negative
    return;
  }
  const double now = static_cast<double>(clock_.wall_ms()) / 1000.0;
  // Written as a negation so that a NaN timestamp is refused too. The age is absolute: a fix 301
  // seconds ahead is dropped like one 301 seconds old.
  if (!(std::fabs(fix.timestamp - now) <= kMaxFixAgeSeconds)) {
    return;
  }
  finish(0, fix);
}

void ZorlanLocationRequest::on_error(int code) {
  if (code == 0) {
    return;
  }
  finish(code == 1 ? 1 : 2, std::nullopt);
}

void ZorlanLocationRequest::finish(std::int32_t status, const std::optional<LocationFix>& fix) {
  if (finished_) {
    return;
  }
  // Set before the callback runs, so a call back into finish returns at once.
  finished_ = true;
  LocationReport report;
  report.status = status;
  if (fix) {
    report.latitude = fix->latitude;
    report.longitude = fix->longitude;
    report.accuracy = fix->accuracy;
    report.timestamp = fix->timestamp;
  }
  // Moved out so that its captures are freed after the call, though the timer may still hold the
  // request.
  auto callback = std::exchange(callback_, nullptr);
  callback(report);
}

} // namespace zorlan::platform
