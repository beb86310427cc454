// libFuzzer target: the report the Ask window hands over must be read or refused with a read
// error, never crash; what it reads writes back to text that reads as the same report.

#include "ask/report_payload.h"
#include "core/json.h"
#include "core/json_read.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = zorlan::core::json;
  auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) {
    return 0;
  }
  zorlan::ask::ReportPayload payload;
  try {
    payload = zorlan::ask::read_report_payload(*value);
  } catch (const json::ReadError&) {
    return 0;
  }
  auto again = json::parse(zorlan::ask::to_json(payload));
  if (!again || zorlan::ask::read_report_payload(*again) != payload) {
    std::abort();
  }
  return 0;
}
