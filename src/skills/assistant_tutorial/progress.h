#pragma once

// Whether an account has seen the assistant tutorial: one small JSON file per account under
// "assistant-tutorial" in the data folder, named by the SHA-256 of the trimmed account id so the
// id itself is never stored.

#include "core/json.h"
#include "core/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
}

namespace zorlan::skills::assistant_tutorial {

inline constexpr const char* kAccountRequired = "Tutorial account is required";

core::Result<std::filesystem::path> progress_path(const app::App& app, std::string_view account_id);

// True when the file holds an object whose "status" is "completed", "skipped" or "shown". A
// missing file, text that is not JSON or any other content is false; other read failures are
// the system's error text.
core::Result<bool> has_been_shown(const app::App& app, std::string_view account_id);

// The value written compactly, keys in byte order, without a trailing newline, through the
// file's one writer; waits for the write, so never on the main thread.
core::Status write_progress(const app::App& app, std::string_view account_id,
                            const core::json::Value& value);

// Writes {"status":"shown","version":2} unless the account was shown the tutorial already;
// true when this call wrote it.
core::Result<bool> mark_shown(const app::App& app, std::string_view account_id);

// {"runId":…,"status":"completed"|"skipped","version":2}: how a run ended.
core::json::Value ended_progress(std::string_view run_id, std::string_view status);

} // namespace zorlan::skills::assistant_tutorial
