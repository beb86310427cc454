#pragma once

// Per asset slot, in memory: whether a download holds it, whether a repair after a media error
// was asked for, and how often it was published since launch. Readiness reads these marks
// without touching the folder locks; the manifest writer runs under the same lock, so a reader
// sees a slot either busy or published with its manifest.
//
// The activity lock is held briefly and alone: take it with no other standard lock held.

#include "core/guarded.h"
#include "core/result.h"
#include "pet_assets/version_manifest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets::asset_cache_readiness {

inline constexpr std::size_t kMaxReadinessRequirements = 512;

struct Entry {
  std::uint64_t revision = 0; // publications since launch, saturating
  bool busy = false;
  bool media_error_repair = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Requirement {
  std::string kind;
  std::string slot;
  std::int64_t version = 0;
};

enum class AssetState : std::uint8_t { Busy, Missing, Empty, ManifestInvalid, Stale, Ready };

// "busy", "missing", "empty", "manifest_invalid", "stale", "ready".
std::string_view state_text(AssetState state);

struct AssetStatus {
  std::string kind;
  std::string slot;
  std::int64_t version = 0;
  std::optional<std::int64_t> local_version; // null unless the kind's manifest read as Ok
  std::uint64_t revision = 0;
  AssetState status = AssetState::Missing;
  friend bool operator==(const AssetStatus&, const AssetStatus&) = default;
};

class Activity;

// A slot marked busy for one download; the mark is cleared when this is destroyed, on every
// path out of the download. It refers to its Activity, which must outlive it.
class [[nodiscard]] Publication {
public:
  Publication(Publication&& other) noexcept;
  Publication(const Publication&) = delete;
  Publication& operator=(const Publication&) = delete;
  Publication& operator=(Publication&&) = delete;
  ~Publication();

  // The slot was published: its revision grows by one and its repair mark is cleared.
  core::Status published();

private:
  friend class Activity;
  Publication(Activity& activity, std::string key) : activity_(&activity), key_(std::move(key)) {}

  Activity* activity_;
  std::string key_;
};

// Every operation fails with kPoisonedLock, changing nothing, when the lock is poisoned.
class Activity {
public:
  // Readiness reads the manifests and files under the entries' lock, so a download's marks and
  // files are seen together; only the lanes take it.
  Activity() { entries.keep_across_io(); }

  // Key "{pet id}:{kind}:{slot}". Entries are made on first use and never removed.
  core::Guarded<std::map<std::string, Entry, std::less<>>> entries;

  // Marks the slot busy. It does not test the mark: two downloads of one slot cannot overlap,
  // since both hold the same folder lock.
  core::Result<Publication> begin(std::string_view pet_id, std::string_view kind,
                                  std::string_view slot);

  core::Status request_media_error_repair(std::string_view pet_id, std::string_view kind,
                                          std::string_view slot);
  // False for a slot never seen, without making an entry for it.
  core::Result<bool> needs_media_error_repair(std::string_view pet_id, std::string_view kind,
                                              std::string_view slot);

  // write_version_manifest under the activity lock; answers its outcome unchanged.
  core::Status with_manifest_publication(const std::filesystem::path& folder,
                                         const VersionManifest& manifest);

  // One status per requirement, in order, from the two folders' manifests, the asset files
  // and the marks, all read under one hold of the lock. A pose is found by its slot under any
  // of the pose image extensions, since the download keeps the extension it was given. Fails with "Invalid asset readiness
  // request" (bad pet id, 0 or over 512 requirements) before locking, or with the first bad
  // requirement's message ("Invalid asset requirement", "Invalid asset kind").
  core::Result<std::vector<AssetStatus>>
  inspect(std::string_view pet_id, const std::filesystem::path& generated_images_folder,
          const std::filesystem::path& keyed_videos_folder, std::string_view video_extension,
          std::span<const Requirement> requirements);

private:
  friend class Publication;
  void release(const std::string& key);
};

} // namespace zorlan::pet_assets::asset_cache_readiness
