/*
 * Turns one platform location report into a coarse record and writes that record as JSON in two
 * forms. read_location arms a time limit, asks the provider, and lets whichever comes first claim
 * the caller's callback through a shared, mutex-guarded slot. A report that wins passes through
 * complete, which checks status and ranges, rounds the position and widens the accuracy. The two
 * JSON functions take the finished record: one answers with a status in every case, the other
 * turns denied and unavailable into errors.
 */
#include "device/location.h"

#include "core/json_writer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zorlan::device {
namespace {

constexpr std::chrono::seconds kWaitLimit{22};
// Rounding to two decimals can move a point 0.005 degrees on each axis, about 560 m in latitude,
// so a finer radius would promise more than the coordinates hold.
constexpr double kMinAccuracyMeters = 1500;

constexpr std::string_view kDenied = "location access denied; enable it for Corvel in System "
                                     "Settings → Privacy & Security → Location Services";
constexpr std::string_view kUnavailable =
    "location unavailable: Location Services off, no fix within 20s, or no authorization prompt "
    "(builds that run without an application bundle never get the authorisation prompt, so test "
    "with a debug build packaged as a bundle)";

double two_decimals(double value) {
  return std::round(value * 100) / 100; // std::round goes half away from zero
}

// "2026-01-02T03:04:05Z", or nullopt outside the years 0 to 9999.
std::optional<std::string> rfc3339(double seconds) {
  // Truncation goes toward zero, so -1.5 becomes -1 and prints 1969-12-31T23:59:59Z.
  const double whole = std::trunc(seconds);
  // Year 0 begins 62167219200 s before the epoch; 10000 begins 253402300800 s after it.
  if (whole < -62167219200.0 || whole >= 253402300800.0) {
    return std::nullopt;
  }
  // The range check comes first because converting a double that the integer type cannot hold is
  // undefined.
  const auto t = static_cast<std::time_t>(whole);
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) {
    return std::nullopt;
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The one-shot channel between the report, the time limit and the waiting caller.
struct Waiting {
  std::mutex mutex;
  std::function<void(const AssistantLocation&)> done;

  // The first call gets the function and leaves the slot empty; a later one gets an empty
  // function. The caller runs it after the lock is released.
  std::function<void(const AssistantLocation&)> take() {
    std::lock_guard lock(mutex);
    return std::exchange(done, nullptr);
  }
};

} // namespace

AssistantLocation complete(const platform::LocationReport& report) {
  AssistantLocation out;
  if (report.status == 1) {
    out.status = AssistantLocation::Status::denied;
    return out;
  }
  // The record starts as unavailable, so each early return from here on gives that answer.
  if (report.status != 0) {
    return out;
  }
  // NaN would pass rfc3339's range test, since comparisons with it are false; the finite checks
  // stop it here.
  const bool usable = std::isfinite(report.latitude) && std::fabs(report.latitude) <= 90 &&
                      std::isfinite(report.longitude) && std::fabs(report.longitude) <= 180 &&
                      std::isfinite(report.accuracy) && report.accuracy >= 0 &&
                      std::isfinite(report.timestamp);
  if (!usable) {
    return out;
  }
  auto captured = rfc3339(report.timestamp);
  if (!captured) {
    return out;
  }
  out.status = AssistantLocation::Status::available;
  out.latitude = two_decimals(report.latitude);
  out.longitude = two_decimals(report.longitude);
  // A 12 m fix is given as 1500, a 3000 m one stays 3000.
  out.accuracy_meters = std::max(report.accuracy, kMinAccuracyMeters);
  out.captured_at = std::move(*captured);
  return out;
}

void read_location(platform::LocationProvider& provider, core::Timers& timers,
                   std::function<void(const AssistantLocation&)> done) {
  auto waiting = std::make_shared<Waiting>();
  waiting->done = std::move(done);
  // The limit starts before the request is issued.
  const core::TimerId limit = timers.schedule(kWaitLimit, [waiting] {
    if (auto finish = waiting->take()) {
      finish(AssistantLocation{});
    }
  });
  // The callback holds timers by reference, so timers must outlive the request.
  provider.zorlan_request_location([waiting, &timers, limit](const platform::LocationReport& r) {
    if (auto finish = waiting->take()) {
      // Only a report that took the callback gets here; one that comes after the limit neither
      // cancels nor answers.
      timers.cancel(limit);
      finish(complete(r));
    }
  });
}

std::string assistant_location_json(const AssistantLocation& location) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("status");
  switch (location.status) {
  case AssistantLocation::Status::denied:
    w.string("denied");
    break;
  case AssistantLocation::Status::unavailable:
    w.string("unavailable");
    break;
  case AssistantLocation::Status::available:
    w.string("available");
    w.key("source");
    w.string("system");
    w.key("latitude");
    w.floating(location.latitude);
    w.key("longitude");
    w.floating(location.longitude);
    w.key("accuracyMeters");
    w.floating(location.accuracy_meters);
    w.key("capturedAt");
    w.string(location.captured_at);
    break;
  }
  w.end_object();
  return out;
}

core::Result<std::string, DeviceFsError> device_location_json(const AssistantLocation& location) {
  if (location.status == AssistantLocation::Status::denied) {
    return core::err_with(DeviceFsError{codes::kPermissionRequired, std::string(kDenied)});
  }
  if (location.status == AssistantLocation::Status::unavailable) {
    return core::err_with(DeviceFsError{codes::kUnsupported, std::string(kUnavailable)});
  }
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  // The keys are sorted by hand, so a new one belongs at its alphabetical place.
  w.key("accuracyMeters");
  w.floating(location.accuracy_meters);
  w.key("capturedAt");
  w.string(location.captured_at);
  w.key("latitude");
  w.floating(location.latitude);
  w.key("longitude");
  w.floating(location.longitude);
  w.key("source");
  w.string("system");
  w.key("status");
  w.string("available");
  w.end_object();
  return out;
}

} // namespace zorlan::device
