/*
 * Turns a companion's video URL into the path of a keyed movie, downloading and keying when no
 * usable movie is there yet. One folder lock covers everything from the look at the existing file
 * to the last clean-up. Of two simultaneous requests for a slot, the second therefore finds the
 * first one's movie and returns without a transfer.
 */
#include "pet_assets/companion_video_cache.h"

#include "core/files.h"
#include "core/http_client.h"
#include "core/text.h"
#include "pet_assets/asset_download.h"
#include "pet_assets/asset_folders.h"
#include "pet_assets/temporary_names.h"

#include <fmt/format.h>
#include <system_error>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;

namespace {

// Client, Refused and Send share one text because each carries its explanation in detail; a bad
// status is described from its code instead. Read leaves the switch for the last line.
std::string download_failure_text(const DownloadError& error) {
  switch (error.failure) {
  case DownloadFailure::Client:
  case DownloadFailure::Refused:
  case DownloadFailure::Send:
    return fmt::format("Failed to download companion video: {}", error.detail);
  case DownloadFailure::Status:
    return fmt::format("Failed to download companion video ({})", core::status_text(error.status));
  case DownloadFailure::Disk:
    return error.detail; // the temporary file was not written: the system's text
  case DownloadFailure::Read:
    break;
  }
  return fmt::format("Failed to read companion video: {}", error.detail);
}

} // namespace

core::Result<std::string> cache_companion_video(const CompanionVideoCache& cache,
                                                std::string_view companion_id,
                                                std::string_view slot, std::string_view url) {
  // Both names end up in file paths, and the id also in the lock's key, so they are checked before
  // either use.
  if (auto valid = core::validate_cache_component(companion_id, "companion id"); !valid) {
    return core::err(valid.error());
  }
  if (auto valid = core::validate_cache_component(slot, "slot"); !valid) {
    return core::err(valid.error());
  }
  auto folder_mutex = dir_cache_lock(cache.folder_locks, companion_id, kCompanionVideo);
  if (!folder_mutex) {
    return core::err(folder_mutex.error());
  }
  // Declared after folder_mutex, so it is destroyed first: the mutex is released while the shared
  // pointer still keeps it alive.
  const core::FifoMutex::Lock folder_lock = (*folder_mutex)->lock();

  auto folder = companion_keyed_videos_dir(cache.folders, companion_id);
  if (!folder) {
    return core::err(folder.error());
  }
  std::error_code ec;
  if (auto created = core::create_folders_under(cache.folders->data, *folder); !created) {
    return core::err(created.error());
  }
  const fs::path movie = *folder / fmt::format("{}.{}", slot, kKeyedVideoExtension);
  // An empty movie is what a failed or interrupted run leaves; reusing it would keep the
  // companion without video for good.
  if (core::is_nonempty_file(movie)) {
    return core::path_to_string(movie);
  }

  auto downloaded = download_on(cache.transfer_pool, cache.policy, url, *folder, slot);
  if (!downloaded) {
    return core::err(download_failure_text(downloaded.error()));
  }
  const fs::path green_screen = *folder / green_screen_name(slot);
  // The keyer takes paths, so the download is first given a fixed name beside the movie.
  if (auto moved = downloaded->file.move_to(green_screen); !moved) {
    return core::err(moved.error());
  }
  video_key::KeyingOutcome keyed = cache.keyer.key(green_screen, movie);
  // The source goes whether or not keying worked, and before the status is looked at. The error
  // code is ignored: a source that cannot be removed does not fail the request.
  fs::remove(green_screen, ec);
  if (!keyed.status) {
    // A partly written movie would pass the non-empty test on the next call and be returned as
    // finished from then on.
    fs::remove(movie, ec);
    return core::err(fmt::format("Green-screen removal failed: {}", keyed.status.error()));
  }
  return core::path_to_string(movie);
}

} // namespace zorlan::pet_assets
