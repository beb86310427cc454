/*
 * Connects the page's install command to UpdateService. The dispatcher decodes the channel
 * argument with the reader registered here, and the handler opens that channel for the calling
 * window, runs the installation with progress sent into it, and answers with null or the error
 * text.
 */
#include "updates/update_commands.h"

#include "app/commands/dispatcher.h"
#include "core/json_read.h"
#include "updates/update_service.h"

#include <any>
#include <array>
#include <string_view>

namespace zorlan::updates {
namespace json = core::json;

ChannelRef read_channel_ref(const json::Value& v) {
  if (!v.is_object()) {
    json::fail(v, "invalid type: expected a channel record");
  }
  constexpr std::array<std::string_view, 1> kFields{"channelId"};
  // Stays empty until the key is seen, which tells a missing channelId from an empty one.
  std::optional<ChannelRef> channel;
  json::read_record(v, "Channel", kFields, [&](std::size_t, const json::Value& value) {
    channel = ChannelRef{json::read_string(value)};
  });
  if (!channel) {
    json::fail(v, "missing field `channelId`");
  }
  return *std::move(channel);
}

core::Status bind_update_commands(app::commands::Dispatcher& d, UpdateService& service,
                                  OpenChannel open_channel) {
  d.add_record_reader("Channel", [](const json::Value& v) { return std::any(read_channel_ref(v)); });
  // The handler keeps a reference to the service, so the service must outlive the binding. The
  // progress callback borrows the handler's local channel and must not be called once install has
  // returned.
  return d.bind(
      "install_cached_update",
      [&service, open_channel = std::move(open_channel)](app::commands::Call& call) {
        const auto rid = static_cast<std::uint32_t>(call.unsigned_integer(0));
        app::commands::ProgressChannel channel(
            open_channel(call.window(), call.record<ChannelRef>(1).id));
        const core::Status installed = service.install(
            call.window(), rid, [&channel](std::string message) { channel.send(std::move(message)); });
        // Every message reaches the page before the answer does.
        channel.end();
        return installed ? app::commands::resolve_null()
                         : app::commands::reject(installed.error());
      },
      // The update's download: a transfer, cancelled when the application quits.
      app::commands::Lane::transfer);
}

} // namespace zorlan::updates
