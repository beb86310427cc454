/*
 * Loads, checks and replaces the small JSON record of which version each slot in an asset folder
 * holds. Both readers fetch the text and then parse it, but they treat trouble differently: one
 * reports a state and rejects versions below 1, the other logs and falls back to an empty map.
 * Writing fills a temporary file and renames it over the final name. The check for a current
 * version works on a map already in memory and touches no file.
 */
#include "pet_assets/version_manifest.h"

#include "core/files.h"
#include "core/json.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/state_file_limits.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <system_error>
#include <unistd.h>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogArea = "cache";

enum class ReadOutcome : std::uint8_t { Read, Missing, Failed };

struct ManifestText {
  ReadOutcome outcome = ReadOutcome::Missing;
  std::string text;  // when Read
  std::string error; // when Failed
};

ManifestText read_manifest_text(const fs::path& path) {
  auto bytes = core::read_state_file(path, core::kVersionManifestLimit);
  if (bytes) {
    return {ReadOutcome::Read, std::move(*bytes), {}};
  }
  // Only a path that names nothing counts as missing; anything else that stops the read
  // (a folder, a link or a pipe in its place, an oversized file, no permission) is a failure.
  if (bytes.error().fault == core::StateFileFault::Missing) {
    // The default outcome is Missing, with both strings empty.
    return {};
  }
  return {ReadOutcome::Failed, {}, bytes.error().text};
}

// A JSON object of slot names to signed 64-bit integers, read into a map: a slot named twice
// keeps its last value.
core::Result<VersionManifest, core::json::Error> parse_manifest(std::string_view text) {
  return core::json::read_document<VersionManifest>(text, [](const core::json::Value& document) {
    if (!document.is_object()) {
      core::json::fail_type(document, "a map");
    }
    VersionManifest manifest;
    for (const core::json::Member& member : document.as_object()) {
      // Assigning through the index, rather than inserting, is what lets the later duplicate win:
      // a slot given as 1 and then as 2 ends as 2.
      manifest[member.key] = core::json::read_i64(member.value);
    }
    return manifest;
  });
}

// Takes over the descriptor: it is closed on success and on failure, so the caller must not close
// it again.
core::Status write_all_and_close(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // A signal arrived before any byte was taken, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A result of 0 also counts as failure, since looping on it might never end.
    if (written <= 0) {
      // The error text is taken before close, which may overwrite errno.
      const std::string error =
          written < 0 ? core::os_error_text(errno) : std::string("failed to write whole buffer");
      ::close(fd);
      return core::err(error);
    }
    // write may take fewer bytes than asked: with 100 to go and 60 taken, the next round sends the
    // last 40.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // close can report a write error that surfaced late, so success is claimed only after it.
  if (::close(fd) != 0) {
    return core::err(core::os_error_text(errno));
  }
  return {};
}

} // namespace

std::string version_manifest_json(const VersionManifest& manifest) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  // The map iterates in key order, so equal manifests give the same text.
  for (const auto& [slot, version] : manifest) {
    writer.key(slot);
    writer.integer(version);
  }
  writer.end_object();
  return out;
}

namespace asset_cache_readiness {

std::pair<VersionManifest, ManifestState> read_manifest(const fs::path& folder) {
  ManifestText read = read_manifest_text(folder / kVersionManifestName);
  if (read.outcome == ReadOutcome::Missing) {
    return {{}, ManifestState::Missing};
  }
  if (read.outcome == ReadOutcome::Failed) {
    return {{}, ManifestState::Unreadable};
  }
  auto parsed = parse_manifest(read.text);
  if (!parsed) {
    return {{}, ManifestState::Corrupt};
  }
  for (const auto& [slot, version] : *parsed) {
    if (version <= 0) {
      return {{}, ManifestState::Corrupt};
    }
  }
  return {std::move(*parsed), ManifestState::Ok};
}

} // namespace asset_cache_readiness

VersionManifest read_version_manifest(const fs::path& folder) {
  const fs::path path = folder / kVersionManifestName;
  ManifestText read = read_manifest_text(path);
  if (read.outcome == ReadOutcome::Missing) {
    return {};
  }
  if (read.outcome == ReadOutcome::Failed) {
    core::log_error(kLogArea,
                    fmt::format("could not read {}, resetting", core::path_to_string(path)),
                    read.error);
    return {};
  }
  auto parsed = parse_manifest(read.text);
  if (!parsed) {
    core::log_error(
        kLogArea, fmt::format("versions.json corrupt, resetting ({})", core::path_to_string(path)),
        parsed.error().to_string());
    return {};
  }
  return std::move(*parsed);
}

core::Status write_version_manifest(const fs::path& folder, const VersionManifest& manifest) {
  const fs::path final_path = folder / kVersionManifestName;
  auto created = core::create_temporary_beside(final_path);
  if (!created) {
    // There is no temporary path to report yet, so the message uses the fixed start of its name.
    return core::err(fmt::format("Failed to write asset version manifest {}: {}",
                                 core::path_to_string(folder / kVersionManifestTemporaryName),
                                 created.error()));
  }
  const fs::path& temporary = created->path;
  // A plain write: the manifest is a cache record, and a torn one reads as corrupt, which only
  // costs a download.
  if (auto written = write_all_and_close(created->fd, version_manifest_json(manifest)); !written) {
    ::unlink(temporary.c_str());
    return core::err(fmt::format("Failed to write asset version manifest {}: {}",
                                 core::path_to_string(temporary), written.error()));
  }
  // rename replaces an existing target in one step, so the final name does not vanish between the
  // old manifest and the new one.
  if (::rename(temporary.c_str(), final_path.c_str()) != 0) {
    // Saved before unlink, which may change errno.
    const std::string error = core::os_error_text(errno);
    ::unlink(temporary.c_str());
    return core::err(fmt::format("Failed to finalize asset version manifest {}: {}",
                                 core::path_to_string(final_path), error));
  }
  return {};
}

bool cached_asset_version_is_current(const VersionManifest& manifest, std::string_view slot,
                                     std::int64_t version, bool file_is_nonempty) {
  // A matching number is not enough: without a usable file the answer is no.
  if (!file_is_nonempty || manifest.empty()) {
    return false;
  }
  const auto found = manifest.find(slot);
  // Equality, not order: a recorded 7 is not current for a request of 6 or 8.
  return found != manifest.end() && found->second == version;
}

} // namespace zorlan::pet_assets
