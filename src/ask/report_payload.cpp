/*
 * Converts a report between JSON and its struct, with the same five keys in both directions.
 * Reading is strict about the required keys, while writing always puts out all five.
 */
#include "ask/report_payload.h"

#include "core/json_read.h"
#include "core/json_writer.h"

#include <array>
#include <fmt/format.h>
#include <string_view>

namespace zorlan::ask {

namespace json = core::json;

ReportPayload read_report_payload(const json::Value& v) {
  if (!v.is_object()) {
    json::fail_type(v, "struct ReportPayload");
  }
  // The order carries meaning: a name's index selects its case in the switch and its slot in seen,
  // and the first three are the required ones. Moving a name means changing all of these together.
  constexpr std::array<std::string_view, 5> kFields{"title", "fileName", "html", "sourcePath",
                                                    "accountId"};
  ReportPayload payload;
  std::array<bool, 5> seen{};
  json::read_record(v, "ReportPayload", kFields, [&](std::size_t field, const json::Value& value) {
    seen.at(field) = true;
    switch (field) {
    case 0:
      payload.title = json::read_string(value);
      break;
    case 1:
      payload.file_name = json::read_string(value);
      break;
    case 2:
      payload.html = json::read_string(value);
      break;
    case 3:
      payload.source_path = json::read_optional_string(value);
      break;
    default:
      payload.account_id = json::read_optional_string(value);
      break;
    }
  });
  // Runs after the whole record is read and stops at the first gap, so an object holding only
  // fileName is refused for title, not html.
  for (std::size_t field = 0; field < 3; ++field) {
    if (!seen.at(field)) {
      json::fail(v, fmt::format("missing field `{}`", kFields.at(field)));
    }
  }
  return payload;
}

std::string to_json(const ReportPayload& payload) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("title");
  w.string(payload.title);
  w.key("fileName");
  w.string(payload.file_name);
  w.key("html");
  w.string(payload.html);
  w.key("sourcePath");
  // The writer takes a pointer, and null stands for an absent value, so the key is still written
  // with null.
  w.optional_string(payload.source_path ? &*payload.source_path : nullptr);
  w.key("accountId");
  w.optional_string(payload.account_id ? &*payload.account_id : nullptr);
  w.end_object();
  return out;
}

} // namespace zorlan::ask
