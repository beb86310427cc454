#pragma once

// The battery tool: a power report in the form the assistant already knows ("Now drawing from
// 'AC Power'", one line per battery), built from the kernel's power-supply folder, and the one
// parser that reads such a report.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::device {

struct BatteryResult {
  bool present = false;
  std::optional<std::uint8_t> percent;
  std::optional<bool> charging;
  std::optional<std::string> power_source;
  std::optional<std::string> time_remaining;
  std::string raw;
};

// Pure; never fails. Text it does not recognise leaves the fields false or null.
BatteryResult parse_pmset(std::string_view report);

// The report for the supplies under `root` (normally "/sys/class/power_supply"); a machine
// without entries gets the AC line alone.
std::string power_supply_report(const std::filesystem::path& root);

// {"present":…,"percent":…,"charging":…,"powerSource":…,"timeRemaining":…,"raw":…}
std::string battery_result_json(const BatteryResult& result);

std::string device_battery_get(const std::filesystem::path& root);

} // namespace zorlan::device
