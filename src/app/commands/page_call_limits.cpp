/*
 * Writes a window's argument limits as one compact JSON object: the two fixed defaults, then the
 * exceptions, found by walking the command table once after the two event plugin commands.
 */
#include "app/commands/page_call_limits.h"

#include "app/commands/args_limit.h"
#include "app/commands/command_table.h"
#include "core/json_writer.h"

namespace zorlan::app::commands {

std::string page_call_limits_json(std::string_view window) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("default");
  writer.unsigned_integer(kDefaultArgsLimit);
  writer.key("plugin");
  writer.unsigned_integer(kPluginArgsLimit);
  writer.key("commands");
  writer.begin_object();
  for (std::string_view plugin : {"plugin:event|emit", "plugin:event|emit_to"}) {
    writer.key(plugin);
    writer.unsigned_integer(plugin_args_limit(plugin));
  }
  // This bit is tested against each command's caller mask. kAnyWindow is compared for equality
  // instead, so those commands are listed even if the bit were 0.
  const std::uint16_t bit = window_bit(window);
  for (const CommandSpec& spec : command_table()) {
    const std::size_t limit = effective_args_limit(spec.max_args_bytes);
    // Another window's command keeps the default: the native side refuses its caller anyway.
    if (limit != kDefaultArgsLimit && (spec.callers == kAnyWindow || (spec.callers & bit) != 0)) {
      writer.key(spec.name);
      writer.unsigned_integer(limit);
    }
  }
  writer.end_object();
  writer.end_object();
  return out;
}

} // namespace zorlan::app::commands
