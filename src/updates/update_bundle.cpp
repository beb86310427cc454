/*
 * Writes and reads the manifest of an application folder and checks that such a folder can be
 * used. The check reads the manifest, compares its identity, and only then looks at the executable
 * on disk. Reading reports a specific reason, while the check folds each failure into one fixed
 * message.
 */
#include "updates/update_bundle.h"

#include "core/files.h"
#include "core/json_read.h"
#include "core/json_writer.h"

#include <array>
#include <sys/stat.h>

namespace zorlan::updates {
namespace fs = std::filesystem;

namespace {
// A manifest is a few dozen bytes; anything near this is not one.
constexpr std::uint64_t kManifestLimit = 64 * 1024;
} // namespace

bool is_plain_name(std::string_view component) {
  // A NUL is refused because c_str() would end the path there, and the file looked up would not be
  // the one named.
  return !component.empty() && component != "." && component != ".." &&
         component.find('/') == std::string_view::npos &&
         component.find('\0') == std::string_view::npos;
}

std::string write_bundle_manifest(const BundleManifest& manifest) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("identifier");
  writer.string(manifest.identifier);
  writer.key("version");
  writer.string(manifest.version);
  writer.key("executable");
  writer.string(manifest.executable);
  writer.end_object();
  return out;
}

core::Result<BundleManifest> read_bundle_manifest(const fs::path& bundle) {
  auto text = core::read_file(bundle / kBundleManifestName, kManifestLimit);
  if (!text) {
    return core::err(std::move(text).error());
  }
  static constexpr std::array<std::string_view, 3> kFields{"identifier", "version",
                                                           "executable"};
  auto read = core::json::read_document<BundleManifest>(*text, [](const core::json::Value& v) {
    if (!v.is_object()) {
      core::json::fail_type(v, "struct BundleManifest");
    }
    BundleManifest manifest;
    // Presence is tracked apart from the values because an empty string is a value too:
    // {"identifier":""} counts as having that key.
    std::array<bool, 3> seen{};
    core::json::read_record(v, "BundleManifest", kFields,
                            [&](std::size_t field, const core::json::Value& value) {
                              seen[field] = true;
                              std::string& target = field == 0   ? manifest.identifier
                                                    : field == 1 ? manifest.version
                                                                 : manifest.executable;
                              target = core::json::read_string(value);
                            });
    // Runs after the whole record is read, so keys may come in any order; the first one absent in
    // kFields order is reported.
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (!seen[i]) {
        core::json::fail(v, std::string("missing field `") + std::string(kFields[i]) + "`");
      }
    }
    return manifest;
  });
  if (!read) {
    return core::err(read.error().message);
  }
  return std::move(read).value();
}

core::Status bundle(const fs::path& bundle_path, std::string_view identifier,
                    std::optional<std::string_view> version) {
  const auto invalid = [] { return core::err(std::string(kInvalidUpdateBundle)); };
  const auto manifest = read_bundle_manifest(bundle_path);
  // The name is checked before it is joined to the folder below, so an executable of "../tool"
  // never reaches stat. Without a version argument, any version in the manifest is accepted.
  if (!manifest || manifest->identifier != identifier ||
      (version && manifest->version != *version) || !is_plain_name(manifest->executable)) {
    return invalid();
  }
  struct stat info {};
  const fs::path executable = bundle_path / manifest->executable;
  // stat follows symbolic links, so a link to a regular file passes. One execute bit of owner,
  // group or others is enough: mode 0755 passes, 0644 does not.
  if (::stat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & 0111) == 0) {
    return invalid();
  }
  return {};
}

} // namespace zorlan::updates
