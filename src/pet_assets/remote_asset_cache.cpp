/*
 * Takes one request for a pet's image or video from the field checks through download and storing
 * to the account's JSON answer. cache_remote_pet_asset checks the request and hands it to
 * download_and_publish, which holds the folder lock, gets the paths from locate_asset and lets
 * store_asset put the body in place. After that the order is manifest, revision, account path and
 * updated event, so nothing is announced before its file exists. Failures come back as a
 * PetAssetCacheCommandError.
 */
#include "pet_assets/remote_asset_cache.h"

#include "core/file_signatures.h"
#include "core/files.h"
#include "core/http_client.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "pet_assets/asset_download.h"
#include "pet_assets/asset_folders.h"
#include "pet_assets/cache_events.h"
#include "pet_assets/download_reason.h"
#include "pet_assets/temporary_names.h"
#include "pets/pet_paths.h"

#include <fmt/format.h>
#include <system_error>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;

namespace {

using Stage = PetAssetCacheFailureStage;
using Code = PetAssetCacheFailureCode;
using Failure = core::Unexpected<PetAssetCacheCommandError>;
using asset_cache_readiness::CacheChange;
using asset_cache_readiness::CacheChangePhase;

Failure fail(Stage stage, Code code, std::string message) {
  return core::err_with(PetAssetCacheCommandError::make(stage, code, std::move(message)));
}

// Bad request fields and bodies of the wrong format both end in this publish-stage failure, even
// when the fault is found before a download starts.
Failure invalid(std::string message) {
  return fail(Stage::Publish, Code::InvalidMetadata, std::move(message));
}

Failure publish_filesystem(std::string message) {
  return core::err_with(PetAssetCacheCommandError::publish_filesystem(std::move(message)));
}

Failure account_changed(std::string message) {
  return core::err_with(PetAssetCacheCommandError::account_changed(std::move(message)));
}

// `is_video` says where a disk failure belongs: the body of a video is the green-screen file the
// keyer reads (process), the body of an image is the asset itself (publish).
Failure download_failure(const DownloadError& error, bool is_video) {
  switch (error.failure) {
  case DownloadFailure::Client:
    return fail(Stage::Download, Code::Network,
                fmt::format("Failed to create cloud asset client: {}", error.detail));
  case DownloadFailure::Refused:
  case DownloadFailure::Send:
    return fail(Stage::Download, Code::Network,
                fmt::format("Failed to download cloud asset: {}", error.detail));
  case DownloadFailure::Status:
    return fail(
        Stage::Download, Code::Http,
        fmt::format("Failed to download cloud asset ({})", core::status_text(error.status)));
  case DownloadFailure::Disk:
    return fail(is_video ? Stage::Process : Stage::Publish, Code::Filesystem, error.detail);
  // Shares the return below the switch, so a value outside the listed cases also ends in a
  // failure.
  case DownloadFailure::Read:
    break;
  }
  return fail(Stage::Download, Code::Network,
              fmt::format("Failed to read cloud asset: {}", error.detail));
}

std::string diagnostic_json(const video_key::FfmpegFailureDiagnostic& diagnostic) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  video_key::write_json(writer, diagnostic);
  return out;
}

void remove_ignoring_failure(const fs::path& path) {
  // With an error code given, a filesystem error is stored here instead of thrown; a file that is
  // already absent is no error.
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Other files of the slot ("{slot}.jpg" after "{slot}.png") would otherwise stay beside the
// new one for ever, and so would the partial download of a run that was killed; errors only
// leave a file behind.
void remove_slot_leftovers(const fs::path& folder, const fs::path& asset, std::string_view slot) {
  std::error_code ec;
  // The increment takes the error code too, so a failure while listing ends the loop without an
  // exception.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    std::error_code type_error;
    // The new asset has the slot as its stem as well, so it must be passed over by its full name
    // before stems are compared.
    if (entry.filename() == asset.filename() || !it->is_regular_file(type_error)) {
      continue;
    }
    // For slot "wave", "wave.jpg" and ".wave.download-a1B2c3" go. "wave-2.png" and
    // "wave.greenscreen.mp4" stay, since their stems are "wave-2" and "wave.greenscreen".
    if (entry.stem() == slot || is_download_partial_of(entry.filename().native(), slot)) {
      remove_ignoring_failure(entry);
    }
  }
}

// Progress events of one request.
class Progress {
public:
  Progress(platform::EventEmitter& events, const CacheRemotePetAssetRequest& request)
      : events_(events), request_(request) {}
  void operator()(Stage stage, ProgressStatus status) const {
    emit_pet_asset_cache_progress(events_, {request_.pet_id, request_.kind, request_.operation_id,
                                            request_.slot, request_.version, stage, status});
  }

private:
  // Both members are references, so the emitter and the request must outlive this object.
  platform::EventEmitter& events_;
  const CacheRemotePetAssetRequest& request_;
};

struct AssetTarget {
  fs::path folder;
  fs::path file;
  // The same text goes to references() and to publish(), so the path looked up is spelled exactly
  // like the path recorded.
  std::string file_text;
  std::string extension;
  bool is_video = false;
};

// Chooses folder and extension by kind and creates the folder; an unknown kind or extension
// returns before anything is created. A video takes the keyed movie's extension and ignores the
// request's, while a pose image keeps its own in normalised form, so ".PNG" for slot "idle" gives
// "idle.png".
core::Result<AssetTarget, PetAssetCacheCommandError>
locate_asset(const RemoteAssetCache& cache, const CacheRemotePetAssetRequest& request) {
  AssetTarget target;
  std::string extension;
  // A placeholder error: the accepted kinds assign over it, and the other kinds return before it
  // is read.
  core::Result<fs::path> folder = core::err("");
  if (request.kind == kTransitionVideo) {
    target.is_video = true;
    extension = kKeyedVideoExtension;
    folder = pet_keyed_videos_dir(cache.folders, request.pet_id);
  } else if (request.kind == kPoseImage) {
    extension = normalize_asset_extension(request.extension);
    // Only image formats the pet window shows; the name is built from it, so nothing else.
    if (!is_pose_image_extension(extension)) {
      return invalid("Invalid cache asset identity");
    }
    folder = pet_generated_images_dir(cache.folders, request.pet_id);
  } else {
    return invalid(fmt::format("Unknown asset type: {}", request.kind));
  }
  if (!folder) {
    return publish_filesystem(folder.error());
  }
  // cache.folders is dereferenced here without a test of its own, so this must stay behind the
  // check of the folder derived from it.
  if (auto created = core::create_folders_under(cache.folders->data, *folder); !created) {
    return publish_filesystem(created.error());
  }
  target.folder = *folder;
  target.file = *folder / fmt::format("{}.{}", request.slot, extension);
  target.extension = extension;
  target.file_text = core::path_to_string(target.file);
  return target;
}

// Stores the downloaded file at the asset path: renamed into place for a pose image, keyed
// from "{slot}.greenscreen.mp4" for a video. Answers nothing or the failure.
core::Result<bool, PetAssetCacheCommandError>
store_asset(const RemoteAssetCache& cache, const CacheRemotePetAssetRequest& request,
            const AssetTarget& target, PartialFile downloaded, bool usable_before,
            const Progress& progress) {
  // A pose image goes straight to the publish stage, while a video reports the process stage
  // first. In both cases publish is only started here; download_and_publish reports its success
  // once the account has been dealt with.
  if (!target.is_video) {
    progress(Stage::Publish, ProgressStatus::Started);
    // An error page or any other body is never published under an image's name.
    const core::Result<std::string> head =
        core::read_file(downloaded.path(), core::kSignatureBytes);
    if (!head) {
      return publish_filesystem(head.error());
    }
    // Only the first bytes are compared, and still in the partial file, so a refused body leaves
    // an earlier image at the target untouched.
    if (!core::content_matches_extension(target.extension, *head)) {
      return invalid(fmt::format("Cached pose output is not a {} image", target.extension));
    }
    // One rename: a reader sees the old image or the new one, never a part of it.
    if (auto moved = downloaded.move_to(target.file); !moved) {
      return publish_filesystem(moved.error());
    }
    // The rename has already replaced any earlier image, so an empty result is removed and not
    // left under the asset's name.
    if (!core::is_nonempty_file(target.file)) {
      remove_ignoring_failure(target.file);
      return publish_filesystem("Cached pose output was empty after writing to disk");
    }
    return true;
  }
  progress(Stage::Process, ProgressStatus::Started);
  const fs::path green_screen = target.folder / green_screen_name(request.slot);
  if (auto moved = downloaded.move_to(green_screen); !moved) {
    return fail(Stage::Process, Code::Filesystem, moved.error());
  }
  video_key::KeyingOutcome keyed = cache.keyer.key(green_screen, target.file);
  // Removed before the outcome is looked at, so that a failed keying does not leave the
  // green-screen file behind either.
  remove_ignoring_failure(green_screen);
  if (!keyed.status) {
    // After a failed keying the file at the target is kept only if a usable one was there before
    // the download. Otherwise it may be a partial output, which a later request would count as
    // usable because it is not empty.
    if (!usable_before) {
      remove_ignoring_failure(target.file);
    }
    auto error = PetAssetCacheCommandError::make(
        Stage::Process, Code::Keying,
        fmt::format("Green-screen removal failed: {}", keyed.status.error()));
    if (keyed.diagnostic) {
      error.ffmpeg_failure_json = diagnostic_json(*keyed.diagnostic);
    }
    return core::err_with(std::move(error));
  }
  // The keyer reported success, so the earlier movie may already be overwritten; an empty file is
  // therefore removed whatever usable_before says.
  if (!core::is_nonempty_file(target.file)) {
    remove_ignoring_failure(target.file);
    return fail(Stage::Process, Code::Keying,
                "Green-screen removal failed: keyed output was empty");
  }
  progress(Stage::Process, ProgressStatus::Succeeded);
  progress(Stage::Publish, ProgressStatus::Started);
  return true;
}

// The flag is carried out of the locked part together with the JSON, so that the caller can sync
// the pet window after the folder is released.
struct Answer {
  std::string json;
  bool active_pet_changed = false;
};

// Everything from the folder lock on; the lock and the busy mark are released on return.
core::Result<Answer, PetAssetCacheCommandError>
download_and_publish(const RemoteAssetCache& cache, const CacheRemotePetAssetRequest& request) {
  // There is one lock for a pet and kind, so two slots of the same folder wait for each other;
  // they share one manifest and one revision counter.
  auto folder_mutex = dir_cache_lock(cache.folder_locks, request.pet_id, request.kind);
  if (!folder_mutex) {
    return publish_filesystem(folder_mutex.error());
  }
  // Declared after folder_mutex, so it unlocks before the handle to the mutex is dropped.
  const core::FifoMutex::Lock folder_lock = (*folder_mutex)->lock();
  // Asked again once the folder is ours: a sign-out or a purge while this waited may have
  // removed the folder, and nothing of that account is to be written into it again.
  if (auto account = cache.account.current_answer(request.account_uid); !account) {
    return account_changed(account.error());
  }
  if (is_pet_folder_removed(cache.folder_locks, request.pet_id)) {
    return account_changed(fmt::format("Pet {} was deleted.", request.pet_id));
  }

  auto located = locate_asset(cache, request);
  if (!located) {
    return core::err_with(std::move(located).error());
  }
  const AssetTarget& target = *located;
  // Must be read under the folder lock: the whole map is written back after the download, and an
  // entry added by another run in between would be lost.
  auto [manifest, manifest_state] = asset_cache_readiness::read_manifest(target.folder);
  const bool usable_before = core::is_nonempty_file(target.file);

  auto referenced =
      cache.account.references(request.account_uid, request.pet_id, request.kind, target.file_text);
  if (!referenced) {
    return publish_filesystem(referenced.error());
  }
  // A new revision is taken only if the slot had a usable file or the account already listed its
  // path. A first download with neither leaves the folder's revision alone and sends no updated
  // event.
  const bool replacing = usable_before || *referenced;

  auto repair = cache.activity.needs_media_error_repair(request.pet_id, request.kind, request.slot);
  if (!repair) {
    return publish_filesystem(repair.error());
  }
  // A media-error repair passes over this shortcut, so a slot already recorded at the requested
  // version is fetched again. Otherwise a current file ends the request here, before the busy mark
  // and without an event.
  if (!*repair &&
      cached_asset_version_is_current(manifest, request.slot, request.version, usable_before)) {
    auto current = cache.account.current_answer(request.account_uid);
    if (!current) {
      return account_changed(current.error());
    }
    return Answer{std::move(current).value(), false};
  }

  // Held until the function returns, on the failure paths too. Being declared after folder_lock,
  // it is destroyed while the folder is still locked.
  auto publication = cache.activity.begin(request.pet_id, request.kind, request.slot);
  if (!publication) {
    return publish_filesystem(publication.error());
  }
  auto revision_before = current_revision(cache.revisions, request.pet_id, request.kind);
  if (!revision_before) {
    return publish_filesystem(revision_before.error());
  }

  // Stays empty for a slot the manifest does not list, which keeps a first download apart from an
  // update.
  std::optional<std::int64_t> previous_version;
  if (const auto found = manifest.find(request.slot); found != manifest.end()) {
    previous_version = found->second;
  }
  // Filled by position, so the order must follow the struct. Both revision fields start with the
  // same number; the Published event reuses this object with only the phase, the later revision
  // and the manifest flag changed.
  CacheChange change{request.pet_id,
                     request.kind,
                     request.slot,
                     request.operation_id,
                     previous_version,
                     request.version,
                     *repair ? asset_cache_readiness::DownloadReason::MediaErrorRepair
                             : asset_cache_readiness::download_reason(target.file, manifest_state,
                                                                      previous_version,
                                                                      request.version, *referenced),
                     *revision_before,
                     *revision_before,
                     CacheChangePhase::DownloadStarted,
                     false};
  emit_pet_asset_cache_change(cache.events, change);
  const Progress progress(cache.events, request);
  progress(Stage::Download, ProgressStatus::Started);

  // The partial file is made in the asset's own folder, which lets store_asset move it into place
  // by a rename within that folder.
  auto downloaded =
      download_on(cache.transfer_pool, cache.policy, request.url, target.folder, request.slot);
  if (!downloaded) {
    return download_failure(downloaded.error(), target.is_video);
  }
  // A transfer can succeed without a body; this stops it before the earlier asset is touched or
  // the keyer is started.
  if (downloaded->size == 0) {
    return fail(Stage::Download, Code::Network,
                "Failed to read cloud asset: response body was empty");
  }
  progress(Stage::Download, ProgressStatus::Succeeded);

  auto stored =
      store_asset(cache, request, target, std::move(downloaded->file), usable_before, progress);
  if (!stored) {
    return core::err_with(std::move(stored).error());
  }
  // Runs only once the new file is in place. Until then a leftover such as the slot's old "jpg"
  // may be the only copy, and a failed download must not cost it.
  remove_slot_leftovers(target.folder, target.file, request.slot);

  manifest.insert_or_assign(request.slot, request.version);
  // A failure is kept for later and not returned at once: the file on disk has already changed, so
  // the revision and the Published event still have to follow.
  const core::Status persisted = cache.activity.with_manifest_publication(target.folder, manifest);
  if (auto published = publication->published(); !published) {
    return publish_filesystem(published.error());
  }
  std::optional<PetAssetCacheUpdated> revision;
  if (replacing) {
    auto taken = take_revision(cache.revisions, request.account_uid, request.pet_id, request.kind,
                               request.operation_id);
    if (!taken) {
      return publish_filesystem(taken.error());
    }
    revision = std::move(taken).value();
  }

  change.phase = CacheChangePhase::Published;
  // A replacement after revision 4 normally reports 5 here, and a first download reports 4 again.
  change.revision_after = revision ? revision->revision : *revision_before;
  change.manifest_persisted = persisted.ok();
  emit_pet_asset_cache_change(cache.events, change);
  // Without a written manifest the account is not given the path. Listeners still hear of a
  // replaced file, because its content has changed under the same name or path.
  if (!persisted) {
    if (revision) {
      emit_pet_asset_cache_updated(cache.events, *revision);
    }
    return publish_filesystem(persisted.error());
  }

  auto published = cache.account.publish(request.account_uid, request.pet_id, request.kind,
                                         request.slot, target.file_text);
  if (!published) {
    return publish_filesystem(published.error());
  }
  Answer answer;
  // The Result was checked above; this asks whether there was anything to publish. If not, the
  // answer comes from current_answer, which fails when another account has been loaded meanwhile,
  // and the stored file and its manifest entry stay.
  if (*published) {
    answer = {std::move((*published)->answer_json), (*published)->active_pet_changed};
  } else {
    auto current = cache.account.current_answer(request.account_uid);
    if (!current) {
      return account_changed(current.error());
    }
    answer.json = std::move(current).value();
  }
  // Sent after publish() and not when the revision was taken, so a listener that then asks for the
  // account's data can find the path already recorded.
  if (revision) {
    emit_pet_asset_cache_updated(cache.events, *revision);
  }
  progress(Stage::Publish, ProgressStatus::Succeeded);
  return answer;
}

} // namespace

std::string normalize_asset_extension(std::string_view extension) {
  const std::size_t first = extension.find_first_not_of('.');
  // Only leading dots go: "..JPG" gives "jpg", "tar.GZ" gives "tar.gz", and "..." or an empty text
  // gives an empty result.
  std::string out(first == std::string_view::npos ? std::string_view() : extension.substr(first));
  for (char& c : out) {
    // Plain ASCII arithmetic keeps the locale out of it; other bytes pass unchanged.
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

core::Result<std::string, PetAssetCacheCommandError>
cache_remote_pet_asset(const RemoteAssetCache& cache, const CacheRemotePetAssetRequest& given) {
  // A copy, because the uid is replaced by its sanitised form and the later account calls must all
  // use that form.
  CacheRemotePetAssetRequest request = given;
  if (request.account_uid) {
    auto uid = pets::sanitize_uid(*request.account_uid);
    if (!uid) {
      return invalid(uid.error());
    }
    request.account_uid = std::move(uid).value();
  }
  // Both identifiers become parts of paths, so they are checked before any path or lock is derived
  // from them.
  if (!is_asset_identifier(request.pet_id) || !is_asset_identifier(request.slot)) {
    return invalid("Invalid cache asset identity");
  }
  if (!is_operation_id(request.operation_id)) {
    return invalid("Invalid cache operation id");
  }
  // The request's default of 0 is refused too, so a caller that leaves the version out gets an
  // error and no download.
  if (request.version < 1) {
    return invalid(fmt::format("Invalid asset version {}: must be >= 1", request.version));
  }
  // Fails early, before any wait for the folder lock; the answer itself is dropped here.
  if (auto account = cache.account.current_answer(request.account_uid); !account) {
    return account_changed(account.error());
  }

  auto answer = download_and_publish(cache, request);
  if (!answer) {
    return core::err_with(std::move(answer).error());
  }
  // After the folder lock and the busy mark are gone: this may wait for the main thread.
  if (answer->active_pet_changed) {
    // A failed sync is only logged: the asset is stored and published by now, so the caller still
    // gets its answer.
    if (auto synced = cache.account.sync_pet_window_visibility(); !synced) {
      core::log_error("user-pet-cache", "failed to sync recovered selection", synced.error());
    }
  }
  return std::move(answer->json);
}

} // namespace zorlan::pet_assets
