#include "auth/account_purge.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/pet_folder_removal.h"
#include "app/web_storage_wipe.h"
#include "auth/account_files.h"
#include "core/files.h"
#include "core/guarded.h"
#include "core/log.h"
#include "core/no_follow_folder.h"
#include "core/state_file_writer.h"
#include "diagnostics/heartbeat_file.h"
#include "pets/pet_folder_record.h"
#include "pets/pet_paths.h"
#include "pets/user_pet_cache_file.h"
#include "reminders/reminder_json_write.h"
#include "reminders/reminder_routines.h"
#include "reminders/reminder_store.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <optional>

namespace zorlan::auth {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogArea = "account";

// Drops the account's cache from memory and keeps every window but the session's from loading
// it again.
core::Status forget_in_memory(app::AppState& state, const std::string& uid) {
  auto in_memory = state.user_pet_cache.lock();
  if (!in_memory) {
    return core::err(core::kPoisonedLock);
  }
  auto signed_out = state.signed_out_accounts.lock();
  if (!signed_out) {
    return core::err(core::kPoisonedLock);
  }
  (*signed_out)->insert(uid);
  if (**in_memory && (**in_memory)->account_uid == uid) {
    (*in_memory)->reset();
  }
  return {};
}

// Every pet folder id of the account: those its record lists and those its cache lists, the
// record first. Ids that cannot name a folder are left out.
std::vector<std::string> pet_ids_of(const std::vector<std::string>& recorded,
                                    const pets::UserPetCache& cache) {
  std::vector<std::string> ids;
  const auto add = [&](const std::string& id) {
    if (pets::is_pet_folder_id(id) && std::ranges::find(ids, id) == ids.end()) {
      ids.push_back(id);
    }
  };
  std::ranges::for_each(recorded, add);
  for (const pets::CachedServerPet& pet : cache.user_pets) {
    add(pet.server_id);
  }
  return ids;
}

// Its reminders and the operations it had not sent, through the reminder file's one writer: the
// bytes are taken under the reminders' lock and written once it is let go. A state file that
// could not be read at start-up is never written; it keeps the account.
core::Status forget_reminders(app::App& app, app::AppState& state, const std::string& uid) {
  auto serial = state.reminders_commit.lock();
  if (!serial) {
    return core::err(core::kPoisonedLock);
  }
  auto path = reminders::state_path(app.folders());
  if (!path) {
    return core::err(path.error());
  }
  core::QueuedWrite write;
  {
    auto runtime = state.reminders.lock();
    if (!runtime) {
      return core::err(core::kPoisonedLock);
    }
    if ((*runtime)->unavailable) {
      return core::err("reminder state unavailable: " + *(*runtime)->unavailable);
    }
    if (!reminders::forget_account(**runtime, uid)) {
      return {};
    }
    write = app.state_files().writer(*path).queue(reminders::state_file_text((*runtime)->state));
  }
  return write.wait();
}

// The usage it recorded and had not sent yet, through the heartbeat file's one writer; the
// write is waited for once the recorder's lock is let go.
core::Status forget_usage(app::App& app, app::AppState& state, const std::string& uid) {
  core::QueuedWrite write;
  {
    auto recorder = state.heartbeat_recorder.lock();
    if (!recorder) {
      return core::err(core::kPoisonedLock);
    }
    if (!(*recorder)->forget_user(uid, app.clock().monotonic())) {
      return {};
    }
    write = app.state_files()
                .writer(app.folders()->data / diagnostics::kAppHeartbeatFileName)
                .queue(diagnostics::app_heartbeat_file_text(**recorder));
  }
  return write.wait();
}

void log_step(std::string_view what, const core::Status& done) {
  if (!done) {
    core::log_error(kLogArea, fmt::format("could not forget the account's {}", what), done.error());
  }
}

} // namespace

core::Status purge_account_local_data(app::App& app, std::string_view uid) {
  auto sanitized = pets::sanitize_uid(uid);
  if (!sanitized) {
    return core::err(sanitized.error());
  }
  // The account leaves memory under the cache's commit lock, and a change already queued is
  // written before the file goes (it would bring the file back afterwards); no later change can
  // name the account. The lock is let go before the pets' folders are taken: a download holds
  // its pet's folder while it waits for this lock to publish, so keeping it would wait forever.
  std::optional<core::Guarded<core::NoData>::Guard> serial;
  app::AppState* state = app.try_state();
  if (state != nullptr) {
    auto taken = state->user_pet_cache_commit.lock();
    if (!taken) {
      return core::err(core::kPoisonedLock);
    }
    serial.emplace(std::move(*taken));
    if (auto forgotten = forget_in_memory(*state, *sanitized); !forgotten) {
      return forgotten;
    }
  }
  if (auto cache_file = pets::user_pet_cache_path(app.folders(), *sanitized)) {
    (void)app.state_files().writer(*cache_file).flush();
  }
  serial.reset();

  auto cache = pets::load_user_pet_cache_from_disk(app.folders(), *sanitized);
  if (!cache) {
    return core::err(cache.error());
  }
  // Read strictly: when the record cannot be read the cache's list is all there is, and the
  // purge says so at the end.
  core::Status outcome;
  auto recorded = pets::read_pet_folder_record(app.folders(), *sanitized);
  if (!recorded) {
    core::log_error(kLogArea, "could not read the pet folder record", recorded.error());
    outcome = core::err(recorded.error());
  }
  const std::vector<std::string> pet_ids =
      pet_ids_of(recorded ? *recorded : std::vector<std::string>{}, *cache);
  for (const std::string& id : pet_ids) {
    auto folder = pets::pet_assets_dir(app.folders(), id);
    if (!folder) {
      return core::err(folder.error());
    }
    if (state != nullptr) {
      (void)app::remove_pet_folder(app, *state, *sanitized, id, /*forget_in_record=*/false);
    } else {
      (void)core::remove_tree_no_follow(*folder, kLogArea);
    }
  }

  // The folders resolved: loading the cache needed them.
  if (state != nullptr) {
    log_step("reminders", forget_reminders(app, *state, *sanitized));
    log_step("usage records", forget_usage(app, *state, *sanitized));
  }
  log_step("pages' storage", app::request_web_storage_wipe(*app.folders()));

  // Every file of the account goes, even past one that cannot be removed; the first such
  // failure is the answer.
  auto files = account_files(*app.folders(), *sanitized);
  if (!files) {
    return core::err(files.error());
  }
  for (const fs::path& file : *files) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      const core::Status failed = core::err(
          fmt::format("could not remove {}: {}", core::path_to_string(file), ec.message()));
      outcome = outcome ? failed : outcome;
    }
  }
  return outcome;
}

} // namespace zorlan::auth
