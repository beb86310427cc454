/*
 * Turns the value files of a power-supply folder into a text report, then reads that report back
 * into a BatteryResult and writes it as JSON. device_battery_get chains the three steps:
 * power_supply_report, parse_pmset, battery_result_json. The wording battery_line produces is what
 * read_battery_line searches for, so the two have to change together. A value file that is missing
 * or malformed raises no error: it becomes an empty string or an absent number, and another source
 * or a default takes its place.
 */
#include "device/battery.h"

#include "core/json_writer.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

// "+42" or "42" with decimal digits only, 0 to 255.
std::optional<unsigned> percent_piece(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') {
    piece.remove_prefix(1);
  }
  // Checked after one '+' is removed, so "++5" and a lone "+" are refused.
  if (piece.empty() || !std::all_of(piece.begin(), piece.end(),
                                    [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // A value from 101 to 255 passes here and is capped by the caller, so "150%" reads as 100 while
  // "300%" gives no percentage at all.
  if (ec != std::errc() || end != piece.data() + piece.size() || value > 255) {
    return std::nullopt;
  }
  return value;
}

// Fills `r` from one battery line, such as " -BAT0\t57%; discharging; 2:05 remaining", which gives
// 57, false and "2:05". With several batteries, `charging` follows the last line, while the
// percentage and the time are replaced only by a line that has one.
void read_battery_line(std::string_view line, BatteryResult& r) {
  r.present = true;
  std::size_t start = 0;
  while (start <= line.size()) {
    // find_first_of answers npos after the last separator; the minimum turns that into the line's
    // end, and `start` then moves past the size and ends the loop.
    const std::size_t end = std::min(line.find_first_of(" \t;", start), line.size());
    std::string_view piece = line.substr(start, end - start);
    if (!piece.empty() && piece.back() == '%') {
      piece.remove_suffix(1);
      if (auto value = percent_piece(core::trim_white_space(piece))) {
        r.percent = static_cast<std::uint8_t>(std::min(*value, 100U));
      }
    }
    start = end + 1;
  }
  // The "; " is part of the search so that "; discharging" and "; not charging" do not count as
  // charging.
  r.charging = line.find("; charging") != std::string_view::npos ||
               line.find("charged") != std::string_view::npos;
  // Only the word directly before " remaining" is kept. "(no estimate)" has no such word and
  // leaves the time unset.
  if (const std::size_t at = line.find(" remaining"); at != std::string_view::npos) {
    const std::string_view before = line.substr(0, at);
    const std::size_t space = before.rfind(' ');
    r.time_remaining =
        std::string(space == std::string_view::npos ? before : before.substr(space + 1));
  }
}

// One value file of a supply, trimmed; empty when it cannot be read.
std::string value_of(const fs::path& supply, const char* name) {
  // A file that cannot be opened makes getline fail and leaves `text` empty, so a missing file and
  // a blank one look the same to callers.
  std::ifstream in(supply / name);
  std::string text;
  std::getline(in, text);
  return std::string(core::trim_white_space(text));
}

std::optional<double> number_of(const fs::path& supply, const char* name) {
  const std::string text = value_of(supply, name);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12 V" counts as absent, not as 12.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Hours left: to empty while discharging, to full while charging, from the energy (µWh and µW)
// or charge (µAh and µA) values the driver offers.
std::optional<double> hours_left(const fs::path& supply, bool charging) {
  // Each row keeps to one unit family, so the units cancel out to hours. The energy row is tried
  // first, the charge row only when that one gives no answer.
  for (auto [now_name, full_name, rate_name] :
       {std::tuple{"energy_now", "energy_full", "power_now"},
        std::tuple{"charge_now", "charge_full", "current_now"}}) {
    const auto now = number_of(supply, now_name);
    const auto rate = number_of(supply, rate_name);
    // A rate of zero would divide by zero, so it counts as no answer from this row.
    if (!now || !rate || *rate == 0) {
      continue;
    }
    if (!charging) {
      return *now / std::abs(*rate);
    }
    // With 50000000 full, 30000000 now and a rate of 15000000, this gives 1.33 hours. The sign of
    // the rate is dropped, as a driver may report current as negative.
    if (const auto full = number_of(supply, full_name); full && *full >= *now) {
      return (*full - *now) / std::abs(*rate);
    }
  }
  return std::nullopt;
}

// Per cent from "capacity", else from the energy or charge values.
long capacity_of(const fs::path& supply) {
  if (const auto capacity = number_of(supply, "capacity")) {
    return std::clamp(std::lround(*capacity), 0L, 100L);
  }
  for (auto [now_name, full_name] :
       {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
    const auto now = number_of(supply, now_name);
    const auto full = number_of(supply, full_name);
    if (now && full && *full > 0) {
      return std::clamp(std::lround(*now * 100 / *full), 0L, 100L);
    }
  }
  return 0;
}

std::string battery_line(const fs::path& supply, bool on_ac) {
  const std::string status = value_of(supply, "status");
  std::string state;
  bool estimate = false;
  // An unreadable or unknown status falls through to the last two branches, where `on_ac` decides
  // between "not charging" and "discharging".
  if (status == "Charging") {
    state = "charging";
    estimate = true;
  } else if (status == "Full") {
    state = "charged";
  } else if (status == "Not charging" || (status != "Discharging" && on_ac)) {
    state = "AC attached; not charging";
  } else {
    state = "discharging";
    estimate = true;
  }
  std::string remaining = "(no estimate)";
  if (estimate) {
    // A rate close to zero would give absurd times: 30000000 at a rate of 1000 is 30000 hours, and
    // is shown as no estimate.
    if (auto hours = hours_left(supply, state == "charging"); hours && *hours < 1000) {
      // Rounded to whole minutes before splitting, so 1.9999 hours becomes "2:00" and not "1:60".
      const long minutes = std::lround(*hours * 60);
      remaining = fmt::format("{}:{:02} remaining", minutes / 60, minutes % 60);
    }
  } else if (state == "charged") {
    remaining = "0:00 remaining";
  }
  return fmt::format(" -{}\t{}%; {}; {}", supply.filename().string(), capacity_of(supply), state,
                     remaining);
}

} // namespace

BatteryResult parse_pmset(std::string_view report) {
  BatteryResult r;
  r.raw = std::string(core::trim_white_space(report));
  constexpr std::string_view kSource = "Now drawing from '";
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    const bool last = end == std::string_view::npos;
    std::string_view line = report.substr(start, last ? std::string_view::npos : end - start);
    if (!last && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.starts_with(kSource)) {
      const std::string_view rest = line.substr(kSource.size());
      // Without a closing quote, find answers npos and the rest of the line is taken.
      r.power_source = std::string(rest.substr(0, rest.find('\'')));
    }
    // The '%' alone marks a battery line; the source line normally has none.
    if (line.find('%') != std::string_view::npos) {
      read_battery_line(line, r);
    }
    start = last ? report.size() : end + 1;
  }
  return r;
}

std::string power_supply_report(const fs::path& root) {
  std::vector<fs::path> supplies;
  std::error_code ec;
  // A folder that cannot be opened leaves the list empty, and an error midway keeps the entries
  // found so far.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    supplies.push_back(it->path());
  }
  // Directory order is unspecified; sorting keeps the report the same from call to call.
  std::sort(supplies.begin(), supplies.end());
  bool on_ac = false;
  std::vector<fs::path> batteries;
  for (const auto& supply : supplies) {
    const std::string type = value_of(supply, "type");
    if (type == "Battery") {
      // Only an explicit "0" means absent, so a battery without a "present" file still counts.
      // Scope "Device" marks the battery of a peripheral, not of this machine.
      if (value_of(supply, "present") != "0" && value_of(supply, "scope") != "Device") {
        batteries.push_back(supply);
      }
    } else if ((type == "Mains" || type.starts_with("USB")) && value_of(supply, "online") == "1") {
      on_ac = true;
    }
  }
  // Without any supply entry the machine runs from the mains.
  std::string report = fmt::format("Now drawing from '{}'\n",
                                   on_ac || batteries.empty() ? "AC Power" : "Battery Power");
  // Written only after the whole scan, because each line depends on `on_ac` and a charger may sort
  // after the battery.
  for (const auto& battery : batteries) {
    report += battery_line(battery, on_ac);
    report += '\n';
  }
  return report;
}

// Every key is written even when its value is unknown, so readers can rely on a fixed shape.
std::string battery_result_json(const BatteryResult& r) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("present");
  w.boolean(r.present);
  w.key("percent");
  r.percent ? w.unsigned_integer(*r.percent) : w.null();
  w.key("charging");
  r.charging ? w.boolean(*r.charging) : w.null();
  w.key("powerSource");
  w.optional_string(r.power_source ? &*r.power_source : nullptr);
  w.key("timeRemaining");
  w.optional_string(r.time_remaining ? &*r.time_remaining : nullptr);
  w.key("raw");
  w.string(r.raw);
  w.end_object();
  return out;
}

std::string device_battery_get(const fs::path& root) {
  return battery_result_json(parse_pmset(power_supply_report(root)));
}

} // namespace zorlan::device
