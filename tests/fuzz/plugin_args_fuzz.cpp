// libFuzzer target: the desktop services' argument readers must answer a value or a read
// error for any JSON a page sends, never crash, and relay an event's payload as JSON that reads
// back to the same text.

#include "app/commands/plugin_args.h"
#include "core/json.h"
#include "core/json_read.h"
#include "core/json_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
namespace json = zorlan::core::json;
namespace plugin_args = zorlan::app::commands::plugin_args;

template <class Fn> void read_or_refuse(Fn fn) {
  try {
    fn();
  } catch (const json::ReadError&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto args = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!args) {
    return 0;
  }
  for (bool to_one_window : {false, true}) {
    read_or_refuse([&] {
      const plugin_args::Emit emit = plugin_args::read_emit(*args, to_one_window);
      auto payload = json::parse(emit.payload_json);
      if (!payload) {
        std::abort();
      }
      std::string again;
      json::Writer(again, json::Style::Compact).value(*payload);
      if (again != emit.payload_json) {
        std::abort();
      }
    });
  }
  read_or_refuse([&] { plugin_args::read_dialog_open(*args); });
  read_or_refuse([&] { plugin_args::read_dialog_message(*args); });
  for (const char* key : {"url", "path", "label"}) {
    read_or_refuse([&] { plugin_args::read_text(*args, key); });
    read_or_refuse([&] { plugin_args::read_text(*args, key, ""); });
  }
  return 0;
}
