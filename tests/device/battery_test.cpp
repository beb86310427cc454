/*
 * Checks how the battery state is read, in two tables of cases. The first feeds report text to
 * parse_pmset and compares the fields it finds. The second lays out power-supply folders on disk
 * and compares the whole JSON answer of device_battery_get, whose `raw` field shows a report in
 * that same text form. SupplyFolder builds and removes those folders, a new one for each case.
 */
#include "device/battery.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

// An empty optional means that the report does not tell; it differs from a present but empty text,
// as in the case with a double space before "remaining".
struct ParseCase {
  const char* name;
  const char* report;
  bool present;
  std::optional<int> percent;
  std::optional<bool> charging;
  std::optional<std::string> source;
  std::optional<std::string> remaining;
};

// Later findings replace earlier ones field by field. With two battery lines the percentage and
// the charging state come from the second, but "2:00" stays from the first, as the second gives no
// time. A value of 150% is cut to 100, while 300% and -5% are not taken as percentages at all.
TEST(ParsePmset, ReadsTheReportsFields) {
  const ParseCase cases[] = {
      {"source only", "Now drawing from 'AC Power'\n", false, {}, {}, "AC Power", {}},
      {"charging with time",
       "Now drawing from 'AC Power'\n -InternalBattery-0 (id=1)\t85%; charging; 1:23 remaining "
       "present: true\n",
       true, 85, true, "AC Power", "1:23"},
      {"charged", " -B\t100%; charged; 0:00 remaining\n", true, 100, true, {}, "0:00"},
      {"discharging without time", " -B\t40%; discharging; (no estimate)\n", true, 40, false, {},
       {}},
      {"not charging", " -B\t80%; AC attached; not charging present: true\n", true, 80, false, {},
       {}},
      {"150% is 100", " -B\t150%; discharging\n", true, 100, false, {}, {}},
      {"300% and -5% are no pieces", " -B\t300% -5%; discharging\n", true, {}, false, {}, {}},
      {"+42%", " -B\t+42%; discharging\n", true, 42, false, {}, {}},
      {"the second of two pieces", " -B\t10% 20%; discharging\n", true, 20, false, {}, {}},
      {"two battery lines",
       " -A\t30%; charging; 2:00 remaining\n -B\t70%; discharging\r\n", true, 70, false, {},
       "2:00"},
      {"source without closing quote", "Now drawing from 'Battery Power", false, {}, {},
       "Battery Power", {}},
      {"an empty space before remaining", " -B\t50%; discharging;  remaining\n", true, 50, false,
       {}, ""},
      {"empty", "", false, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const BatteryResult r = parse_pmset(c.report);
    EXPECT_EQ(r.present, c.present) << c.name;
    // Brought to int so that both sides of the comparison have the same type.
    EXPECT_EQ(r.percent ? std::optional<int>(*r.percent) : std::nullopt, c.percent) << c.name;
    EXPECT_EQ(r.charging, c.charging) << c.name;
    EXPECT_EQ(r.power_source, c.source) << c.name;
    EXPECT_EQ(r.time_remaining, c.remaining) << c.name;
  }
  // The kept text loses the blank space at both ends but not the blank inside.
  EXPECT_EQ(parse_pmset("  \n x 1%\n\n").raw, "x 1%");
}

using Supply = std::map<std::string, std::string>;

// Mimics the layout of Linux's /sys/class/power_supply: a folder for each supply and in it a small
// file for each value.
class SupplyFolder {
public:
  // The values end in a newline, as they do in the real files, so the reader has to strip it.
  void add(const std::string& name, const Supply& values) {
    const fs::path folder = dir_.path() / name;
    fs::create_directories(folder);
    for (const auto& [file, value] : values) {
      test::write_text(folder / file, value + "\n");
    }
  }
  fs::path root() const { return dir_.path(); }

private:
  test::TempDir dir_;
};

const Supply kMainsOnline{{"type", "Mains"}, {"online", "1"}};
const Supply kMainsOffline{{"type", "Mains"}, {"online", "0"}};

struct SysfsCase {
  const char* name;
  std::vector<std::pair<std::string, Supply>> supplies;
  // The exact JSON text, so the order of the fields counts.
  const char* expected; // the answer
};

TEST(PowerSupplyReport, DescribesTheSuppliesAndParsesBack) {
  // The delimiter j is needed because "(no estimate)" can be followed directly by a quote, which
  // would end a plain raw string. In the last case the mouse, marked by its scope "Device", is
  // left out, and of the two batteries the later line sets the percentage: 20 and not 90.
  const SysfsCase cases[] = {
      {"charging with time",
       {{"AC", kMainsOnline},
        {"BAT0",
         {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "50"},
          {"energy_now", "25000000"}, {"energy_full", "50000000"}, {"power_now", "20000000"}}}},
       R"j({"present":true,"percent":50,"charging":true,"powerSource":"AC Power","timeRemaining":"1:15","raw":"Now drawing from 'AC Power'\n -BAT0\t50%; charging; 1:15 remaining"})j"},
      {"discharging from charge and current",
       {{"AC", kMainsOffline},
        {"BAT0",
         {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "33"},
          {"charge_now", "1500000"}, {"current_now", "1000000"}}}},
       R"j({"present":true,"percent":33,"charging":false,"powerSource":"Battery Power","timeRemaining":"1:30","raw":"Now drawing from 'Battery Power'\n -BAT0\t33%; discharging; 1:30 remaining"})j"},
      {"discharging without a rate",
       {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "70"}}}},
       R"j({"present":true,"percent":70,"charging":false,"powerSource":"Battery Power","timeRemaining":null,"raw":"Now drawing from 'Battery Power'\n -BAT0\t70%; discharging; (no estimate)"})j"},
      {"full",
       {{"AC", kMainsOnline}, {"BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}},
       R"j({"present":true,"percent":100,"charging":true,"powerSource":"AC Power","timeRemaining":"0:00","raw":"Now drawing from 'AC Power'\n -BAT0\t100%; charged; 0:00 remaining"})j"},
      {"not charging",
       {{"AC", kMainsOnline},
        {"BAT0", {{"type", "Battery"}, {"status", "Not charging"}, {"capacity", "80"}}}},
       R"j({"present":true,"percent":80,"charging":false,"powerSource":"AC Power","timeRemaining":null,"raw":"Now drawing from 'AC Power'\n -BAT0\t80%; AC attached; not charging; (no estimate)"})j"},
      {"AC only", {{"AC", kMainsOnline}},
       R"j({"present":false,"percent":null,"charging":null,"powerSource":"AC Power","timeRemaining":null,"raw":"Now drawing from 'AC Power'"})j"},
      {"no supplies", {},
       R"j({"present":false,"percent":null,"charging":null,"powerSource":"AC Power","timeRemaining":null,"raw":"Now drawing from 'AC Power'"})j"},
      {"two batteries, a USB charger and a mouse",
       {{"ucsi-source", {{"type", "USB"}, {"online", "1"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "90"}}},
        {"BAT1", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "20"}}},
        {"hidpp_battery_0",
         {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "5"}}}},
       R"j({"present":true,"percent":20,"charging":true,"powerSource":"AC Power","timeRemaining":null,"raw":"Now drawing from 'AC Power'\n -BAT0\t90%; discharging; (no estimate)\n -BAT1\t20%; charging; (no estimate)"})j"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so no supply of an earlier case is left in the folder.
    SupplyFolder folder;
    for (const auto& [name, values] : c.supplies) {
      folder.add(name, values);
    }
    EXPECT_EQ(device_battery_get(folder.root()), c.expected) << c.name;
  }
  // A missing folder is no error: the answer is the same as for a folder without supplies.
  SupplyFolder empty;
  EXPECT_EQ(device_battery_get(empty.root() / "missing"),
            R"j({"present":false,"percent":null,"charging":null,"powerSource":"AC Power","timeRemaining":null,"raw":"Now drawing from 'AC Power'"})j");
}

} // namespace
} // namespace zorlan::device
