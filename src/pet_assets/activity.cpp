/*
 * Tracks which pet assets are being published and judges whether their files can be used. Entries
 * keyed by pet, kind and slot sit in one map behind one lock. begin marks an entry busy and
 * returns a Publication; published() records success on it, and its destructor clears the mark.
 * inspect combines the entries with file sizes and the folders' version manifests into one state
 * per requirement.
 */
#include "pet_assets/activity.h"

#include "pet_assets/asset_folders.h"
#include "pet_assets/saturating.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <utility>

namespace zorlan::pet_assets::asset_cache_readiness {
namespace fs = std::filesystem;

namespace {

// Pet "a", kind "b" and slot "c" give "a:b:c". Writers and inspect must build keys the same way to
// meet at the same entry.
std::string entry_key(std::string_view pet_id, std::string_view kind, std::string_view slot) {
  return fmt::format("{}:{}:{}", pet_id, kind, slot);
}

// Borrows the folder, extensions and manifest that inspect holds, so it must not outlive that
// call.
struct KindFolder {
  const fs::path* folder;
  std::span<const std::string_view> extensions; // tried in order
  const std::pair<VersionManifest, ManifestState>* manifest;
};

// The size of the first regular file named "{slot}.{extension}" in the folder; none when no
// such file exists (links followed).
std::optional<off_t> asset_file_size(const KindFolder& kind, std::string_view slot) {
  for (const std::string_view extension : kind.extensions) {
    const fs::path file = *kind.folder / fmt::format("{}.{}", slot, extension);
    struct stat info {};
    // The first regular file ends the search even at size 0, which state_of then reports as Empty.
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      return info.st_size;
    }
  }
  return std::nullopt;
}

// The order of the checks decides which state wins when several apply: an empty file beside an
// invalid manifest is Empty, not ManifestInvalid. Busy comes before any look at the disk, as the
// file may be changing during a publication.
AssetState state_of(const Entry* entry, const KindFolder& kind, std::string_view slot,
                    const std::optional<std::int64_t>& local_version, std::int64_t version) {
  if (entry != nullptr && entry->busy) {
    return AssetState::Busy;
  }
  const std::optional<off_t> size = asset_file_size(kind, slot);
  if (!size) {
    return AssetState::Missing;
  }
  const auto& manifest = *kind.manifest;
  if (*size == 0) {
    return AssetState::Empty;
  }
  if (manifest.second != ManifestState::Ok) {
    return AssetState::ManifestInvalid;
  }
  // Versions must be equal, so local version 3 is Stale for a required 2 as well. A repair request
  // makes even a matching file Stale.
  if (!local_version || *local_version != version ||
      (entry != nullptr && entry->media_error_repair)) {
    return AssetState::Stale;
  }
  return AssetState::Ready;
}

} // namespace

std::string_view state_text(AssetState state) {
  switch (state) {
  case AssetState::Busy:
    return "busy";
  case AssetState::Missing:
    return "missing";
  case AssetState::Empty:
    return "empty";
  case AssetState::ManifestInvalid:
    return "manifest_invalid";
  case AssetState::Stale:
    return "stale";
  case AssetState::Ready:
    return "ready";
  }
  return "missing";
}

// Emptying the source's pointer leaves one owner, so the busy mark is released once, by the final
// holder.
Publication::Publication(Publication&& other) noexcept
    : activity_(std::exchange(other.activity_, nullptr)), key_(std::move(other.key_)) {}

Publication::~Publication() {
  if (activity_ != nullptr) {
    // Runs on success and on failure alike, so abandoning a publication also clears the busy mark.
    activity_->release(key_);
  }
}

// Must be called while this object still owns the slot, as activity_ is used unchecked. The entry
// stays busy until the destructor runs.
core::Status Publication::published() {
  auto entries = activity_->entries.lock();
  if (!entries) {
    return core::err(core::kPoisonedLock);
  }
  Entry& entry = (**entries)[key_];
  entry.revision = saturating_increment(entry.revision);
  // A new file answers the repair request; left set, the flag would keep the asset Stale.
  entry.media_error_repair = false;
  return {};
}

void Activity::release(const std::string& key) {
  auto locked = entries.lock();
  if (!locked) {
    return; // poisoned: the slot stays busy, as nothing can be trusted about it
  }
  // Looks up with find, so a release cannot create an entry.
  if (const auto found = (*locked)->find(key); found != (*locked)->end()) {
    found->second.busy = false;
  }
}

core::Result<Publication> Activity::begin(std::string_view pet_id, std::string_view kind,
                                          std::string_view slot) {
  std::string key = entry_key(pet_id, kind, slot);
  auto locked = entries.lock();
  if (!locked) {
    return core::err(core::kPoisonedLock);
  }
  (**locked)[key].busy = true;
  // The lock is still held here. A temporary moved into the Result has a null activity_, so its
  // destructor does not call release and try to lock again.
  return Publication(*this, std::move(key));
}

core::Status Activity::request_media_error_repair(std::string_view pet_id, std::string_view kind,
                                                  std::string_view slot) {
  // The request creates the entry if needed and stays set until published() clears it.
  std::string key = entry_key(pet_id, kind, slot);
  auto locked = entries.lock();
  if (!locked) {
    return core::err(core::kPoisonedLock);
  }
  (**locked)[std::move(key)].media_error_repair = true;
  return {};
}

core::Result<bool> Activity::needs_media_error_repair(std::string_view pet_id,
                                                      std::string_view kind,
                                                      std::string_view slot) {
  const std::string key = entry_key(pet_id, kind, slot);
  auto locked = entries.lock();
  if (!locked) {
    return core::err(core::kPoisonedLock);
  }
  const auto found = (*locked)->find(key);
  return found != (*locked)->end() && found->second.media_error_repair;
}

core::Status Activity::with_manifest_publication(const fs::path& folder,
                                                 const VersionManifest& manifest) {
  // Held during the write because inspect reads the manifests under the same lock, and so cannot
  // meet a write made through here halfway.
  auto locked = entries.lock();
  if (!locked) {
    return core::err(core::kPoisonedLock);
  }
  return write_version_manifest(folder, manifest);
}

core::Result<std::vector<AssetStatus>>
Activity::inspect(std::string_view pet_id, const fs::path& generated_images_folder,
                  const fs::path& keyed_videos_folder, std::string_view video_extension,
                  std::span<const Requirement> requirements) {
  if (!is_asset_identifier(pet_id) || requirements.empty() ||
      requirements.size() > kMaxReadinessRequirements) {
    return core::err("Invalid asset readiness request");
  }
  auto locked = entries.lock();
  if (!locked) {
    return core::err(core::kPoisonedLock);
  }
  // Read once per call and under the lock, so all requirements are judged against the same
  // manifests and entries.
  const auto images_manifest = read_manifest(generated_images_folder);
  const auto videos_manifest = read_manifest(keyed_videos_folder);

  std::vector<AssetStatus> statuses;
  statuses.reserve(requirements.size());
  for (const Requirement& requirement : requirements) {
    // One bad requirement fails the whole call and drops the statuses gathered so far.
    if (!is_asset_identifier(requirement.slot) || requirement.version < 1) {
      return core::err("Invalid asset requirement");
    }
    KindFolder selected{};
    if (requirement.kind == kTransitionVideo) {
      // The span covers the single video_extension parameter, which lives as long as this call.
      selected = {&keyed_videos_folder, std::span(&video_extension, 1), &videos_manifest};
    } else if (requirement.kind == kPoseImage) {
      selected = {&generated_images_folder, kPoseImageExtensions, &images_manifest};
    } else {
      return core::err("Invalid asset kind");
    }
    const auto found = (*locked)->find(entry_key(pet_id, requirement.kind, requirement.slot));
    const Entry* entry = found == (*locked)->end() ? nullptr : &found->second;
    // Stays empty when the manifest does not list the slot; with a filled file and a valid
    // manifest that means Stale.
    std::optional<std::int64_t> local_version;
    if (const auto recorded = selected.manifest->first.find(requirement.slot);
        recorded != selected.manifest->first.end()) {
      local_version = recorded->second;
    }
    statuses.push_back(
        {requirement.kind, requirement.slot, requirement.version, local_version,
         entry == nullptr ? 0 : entry->revision,
         state_of(entry, selected, requirement.slot, local_version, requirement.version)});
  }
  return statuses;
}

} // namespace zorlan::pet_assets::asset_cache_readiness
