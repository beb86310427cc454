/*
 * Builds the records the reading tools answer from file status data and writes them as JSON.
 * entry_for sorts an entry by its mode bits and formats its time with rfc3339_utc; the two writers
 * then put the fields out in a fixed order.
 */
#include "device/device_entry.h"

#include "core/utf8_text.h"

#include <fmt/format.h>

namespace zorlan::device {

std::string rfc3339_utc(const struct timespec& time) {
  struct tm parts {};
  // tm_year counts from 1900, so 2024 is held as 124; years outside 0 to 9999 would not fit the
  // four-digit form.
  if (::gmtime_r(&time.tv_sec, &parts) == nullptr || parts.tm_year + 1900 < 0 ||
      parts.tm_year + 1900 > 9999 || time.tv_nsec < 0 || time.tv_nsec >= 1'000'000'000) {
    return "1970-01-01T00:00:00Z";
  }
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  if (time.tv_nsec != 0) {
    // Padding to nine digits keeps the place value: 5,000,000 ns gives "005000000", then "005".
    // The nanoseconds are not zero here, so a digit to keep is always found.
    std::string fraction = fmt::format("{:09}", time.tv_nsec);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  out += 'Z';
  return out;
}

DeviceEntry entry_for(std::string_view name, std::string display, const struct stat& status) {
  DeviceEntry entry;
  entry.name = core::utf8::lossy(name);
  entry.path = std::move(display);
  if (S_ISLNK(status.st_mode)) {
    entry.type = "symlink";
  } else if (S_ISREG(status.st_mode)) {
    entry.type = "file";
    // Only regular files report a size; the other types keep 0.
    entry.size = static_cast<std::uint64_t>(status.st_size);
  } else if (S_ISDIR(status.st_mode)) {
    entry.type = "dir";
  } else {
    entry.type = "other";
  }
  entry.modified_date_time = rfc3339_utc(status.st_mtim);
  return entry;
}

void write_entry(core::json::Writer& w, const DeviceEntry& entry) {
  w.begin_object();
  w.key("name");
  w.string(entry.name);
  w.key("path");
  w.string(entry.path);
  w.key("type");
  w.string(entry.type);
  w.key("size");
  w.unsigned_integer(entry.size);
  w.key("modifiedDateTime");
  w.string(entry.modified_date_time);
  w.end_object();
}

void write_match(core::json::Writer& w, const GrepMatch& match) {
  w.begin_object();
  w.key("path");
  w.string(match.path);
  w.key("line");
  w.unsigned_integer(match.line);
  w.key("text");
  w.string(match.text);
  w.end_object();
}

} // namespace zorlan::device
