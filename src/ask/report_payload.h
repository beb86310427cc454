#pragma once

// The report the Ask window hands to the report window: a titled, self-contained HTML document.

#include "core/json.h"

#include <optional>
#include <string>

namespace zorlan::ask {

struct ReportPayload {
  std::string title;
  std::string file_name;
  std::string html;
  // The stored report on the back end, and its account: sharing needs both.
  std::optional<std::string> source_path;
  std::optional<std::string> account_id;

  friend bool operator==(const ReportPayload&, const ReportPayload&) = default;
};

// Refuses a missing required key ("missing field `{}`") and a key given twice ("duplicate field
// `{}`"); other keys are dropped; the optional keys may be absent or null. Throws
// core::json::ReadError.
ReportPayload read_report_payload(const core::json::Value& v);

// The five keys in order, absent optional ones as null.
std::string to_json(const ReportPayload& payload);

} // namespace zorlan::ask
