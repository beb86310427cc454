#pragma once

// Binds the installation command and the reader of its "Channel" argument: the page's
// {"channelId"} record, which names the stream its progress messages go to.

#include "app/commands/progress_channel.h"
#include "core/json.h"
#include "core/result.h"

#include <functional>
#include <string>

namespace zorlan::app::commands {
class Dispatcher;
}

namespace zorlan::updates {

class UpdateService;

struct ChannelRef {
  std::string id;
};

// Throws core::json::ReadError for anything but an object with a text "channelId".
ChannelRef read_channel_ref(const core::json::Value& v);

// The sink of a window's channel: the shell posts each message to that window's page.
using OpenChannel = std::function<app::commands::ProgressChannel::Sink(const std::string& window,
                                                                       const std::string& id)>;

core::Status bind_update_commands(app::commands::Dispatcher& dispatcher, UpdateService& service,
                                  OpenChannel open_channel);

} // namespace zorlan::updates
