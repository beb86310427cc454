/*
 * Remembers for each account whether the assistant tutorial was already offered or ended, in one
 * small JSON file per account. Every read and write finds its file through progress_path, so both
 * agree on the name. Reading keeps a missing or unusable record, which means not shown, apart from
 * a file that cannot be read, which is an error. Writing sorts the members first and returns once
 * the queued write has reported its result.
 */
#include "skills/assistant_tutorial/progress.h"

#include "app/app.h"
#include "app/assistant_tutorial_folder.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/json_writer.h"
#include "core/state_file_limits.h"
#include "core/state_file_writer.h"
#include "core/text.h"

#include <algorithm>
#include <optional>

namespace zorlan::skills::assistant_tutorial {
namespace {

// Written into each record but not consulted when deciding whether the tutorial was shown.
constexpr std::uint64_t kProgressVersion = 2;

// The whole file, none when nothing stands at its name, or why it cannot be read: a pipe, a
// device or an oversized file is refused unopened, so the answer never waits on one.
core::Result<std::optional<std::string>> read_whole(const std::filesystem::path& path) {
  auto bytes = core::read_state_file(path, core::kTutorialProgressFileLimit);
  if (!bytes) {
    // Only a missing file becomes an empty optional; other faults stay errors, so an unreadable
    // record is not mistaken for a new account.
    if (bytes.error().fault == core::StateFileFault::Missing) {
      return std::optional<std::string>();
    }
    return core::err(bytes.error().text);
  }
  return std::optional(std::move(*bytes));
}

// Text that does not parse, is no object or lacks a string status gives false, so mark_shown then
// replaces it with a new record.
bool shown_status(std::string_view text) {
  auto parsed = core::json::parse(text);
  if (!parsed || !parsed->is_object()) {
    return false;
  }
  const core::json::Value* status = parsed->find("status");
  if (status == nullptr || !status->is_string()) {
    return false;
  }
  const std::string& s = status->as_string();
  return s == "completed" || s == "skipped" || s == "shown";
}

// Orders object members by key at every depth, so equal values give the same text however they
// were built: version, status becomes status, version. Array items keep their places, since their
// order carries meaning.
core::json::Value sorted(core::json::Value value) {
  if (value.is_object()) {
    core::json::Object& members = value.as_object();
    for (core::json::Member& member : members) {
      member.value = sorted(std::move(member.value));
    }
    // Stable, so members that share a key keep their relative order.
    std::stable_sort(
        members.begin(), members.end(),
        [](const core::json::Member& a, const core::json::Member& b) { return a.key < b.key; });
  } else if (value.is_array()) {
    for (core::json::Value& item : value.as_array()) {
      item = sorted(std::move(item));
    }
  }
  return value;
}

} // namespace

core::Result<std::filesystem::path> progress_path(const app::App& app,
                                                  std::string_view account_id) {
  // Surrounding white space is dropped before hashing, so an id with stray blanks leads to the
  // same file.
  const std::string_view trimmed = core::trim_white_space(account_id);
  if (trimmed.empty()) {
    return core::err(kAccountRequired);
  }
  const auto& folders = app.folders();
  if (!folders) {
    return core::err(folders.error());
  }
  // The hash gives a name of fixed length in plain hex digits, whatever characters the id
  // contains, and keeps the id itself out of the folder.
  return folders->data / app::kAssistantTutorialFolder / (core::sha256_hex(trimmed) + ".json");
}

core::Result<bool> has_been_shown(const app::App& app, std::string_view account_id) {
  auto path = progress_path(app, account_id);
  if (!path) {
    return core::err(path.error());
  }
  auto bytes = read_whole(*path);
  if (!bytes) {
    return core::err(bytes.error());
  }
  return bytes->has_value() && shown_status(**bytes);
}

core::Status write_progress(const app::App& app, std::string_view account_id,
                            const core::json::Value& value) {
  auto path = progress_path(app, account_id);
  if (!path) {
    return core::err(path.error());
  }
  std::string text;
  core::json::Writer w(text, core::json::Style::Compact);
  w.value(sorted(value));
  // Blocks until the write has finished, so a failure reaches the caller.
  return app.state_files().writer(*path).queue(std::move(text)).wait();
}

// True only when this call wrote the record. An existing completed or skipped status gives false
// and is left as it is, not lowered to shown.
core::Result<bool> mark_shown(const app::App& app, std::string_view account_id) {
  auto shown = has_been_shown(app, account_id);
  if (!shown) {
    return core::err(shown.error());
  }
  if (*shown) {
    return false;
  }
  core::json::Object form;
  form.push_back({"status", core::json::Value("shown")});
  form.push_back({"version", core::json::Value(kProgressVersion)});
  if (auto written = write_progress(app, account_id, core::json::Value(std::move(form)));
      !written) {
    return core::err(written.error());
  }
  return true;
}

// Only builds the value; nothing is stored until it is passed to write_progress. A later
// has_been_shown recognizes the status only if it is completed, skipped or shown.
core::json::Value ended_progress(std::string_view run_id, std::string_view status) {
  core::json::Object form;
  form.push_back({"runId", core::json::Value(std::string(run_id))});
  form.push_back({"status", core::json::Value(std::string(status))});
  form.push_back({"version", core::json::Value(kProgressVersion)});
  return core::json::Value(std::move(form));
}

} // namespace zorlan::skills::assistant_tutorial
