#include "auth/account_purge.h"

#include "app/app.h"
#include "app/app_state.h"
#include "auth/account_files.h"
#include "core/files.h"
#include "core/guarded.h"
#include "core/log.h"
#include "core/state_file_writer.h"
#include "pets/pet_paths.h"
#include "pets/user_pet_cache_file.h"

#include <filesystem>
#include <optional>
#include <fmt/format.h>

namespace zorlan::auth {
namespace fs = std::filesystem;
namespace {

// Pet ids become folder names: 1 to 160 ASCII letters, digits, '_' and '-'.
bool is_purgeable_pet_id(std::string_view id) {
  if (id.empty() || id.size() > 160) {
    return false;
  }
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) {
      return false;
    }
  }
  return true;
}

} // namespace

core::Status purge_account_local_data(app::App& app, std::string_view uid) {
  auto sanitized = pets::sanitize_uid(uid);
  if (!sanitized) {
    return core::err(sanitized.error());
  }
  // No change of the account's cache runs meanwhile, and one already queued is written before
  // the file goes: it would bring the file back afterwards.
  std::optional<core::Guarded<core::NoData>::Guard> serial;
  if (app::AppState* state = app.try_state()) {
    auto taken = state->user_pet_cache_commit.lock();
    if (!taken) {
      return core::err(core::kPoisonedLock);
    }
    serial.emplace(std::move(*taken));
    auto in_memory = state->user_pet_cache.lock();
    if (!in_memory) {
      return core::err(core::kPoisonedLock);
    }
    if (**in_memory && (**in_memory)->account_uid == *sanitized) {
      (*in_memory)->reset();
    }
  }
  if (auto cache_file = pets::user_pet_cache_path(app.folders(), *sanitized)) {
    (void)app.state_files().writer(*cache_file).flush();
  }

  auto cache = pets::load_user_pet_cache_from_disk(app.folders(), *sanitized);
  if (!cache) {
    return core::err(cache.error());
  }
  for (const pets::CachedServerPet& pet : cache->user_pets) {
    if (!is_purgeable_pet_id(pet.server_id)) {
      continue;
    }
    auto folder = pets::pet_assets_dir(app.folders(), pet.server_id);
    if (!folder) {
      return core::err(folder.error());
    }
    std::error_code ec;
    fs::remove_all(*folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      core::log_line("account", fmt::format("could not remove pet assets {}: {}",
                                            core::path_to_string(*folder), ec.message()));
    }
  }

  // Every file of the account goes, even past one that cannot be removed; the first such
  // failure is the answer.
  // The folders resolved: loading the cache needed them.
  auto files = account_files(*app.folders(), *sanitized);
  if (!files) {
    return core::err(files.error());
  }
  core::Status outcome;
  for (const fs::path& file : *files) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && outcome) {
      outcome = core::err(
          fmt::format("could not remove {}: {}", core::path_to_string(file), ec.message()));
    }
  }
  return outcome;
}

} // namespace zorlan::auth
