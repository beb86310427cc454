#pragma once

// The records the reading tools answer: one entry of a listing, and one matching line.

#include "core/json_writer.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace zorlan::device {

struct DeviceEntry {
  std::string name;
  std::string path;      // display form
  std::string_view type; // "file", "dir", "symlink" or "other"
  std::uint64_t size = 0;
  std::string modified_date_time;
};

struct GrepMatch {
  std::string path; // display form
  std::uint64_t line = 0;
  std::string text;
};

// RFC 3339 in UTC: "2024-05-01T09:30:12.5Z", the fraction only when not zero, trailing zeros
// dropped; "1970-01-01T00:00:00Z" when the time cannot be written.
std::string rfc3339_utc(const struct timespec& time);

// `name` is the entry's last component (made valid UTF-8 here); `display` its display path.
DeviceEntry entry_for(std::string_view name, std::string display, const struct stat& status);

void write_entry(core::json::Writer& w, const DeviceEntry& entry);
void write_match(core::json::Writer& w, const GrepMatch& match);

} // namespace zorlan::device
