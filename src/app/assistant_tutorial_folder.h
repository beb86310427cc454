#pragma once

// Where the assistant tutorial keeps its progress, one file per account named by the SHA-256 of
// the account id: the tutorial writes there, and start-up and the account purge clean up there.

#include <string_view>

namespace zorlan::app {

inline constexpr std::string_view kAssistantTutorialFolder = "assistant-tutorial";

} // namespace zorlan::app
