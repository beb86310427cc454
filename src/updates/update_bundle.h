#pragma once

// An installed application folder: "app.json" ({"identifier","version","executable"}) beside
// the executable it names. Written only by the install and the packaging, so a build run in
// place has none and is never replaced.

#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::updates {

inline constexpr std::string_view kBundleManifestName = "app.json";
inline constexpr std::string_view kInvalidUpdateBundle = "Invalid update bundle";

struct BundleManifest {
  std::string identifier;
  std::string version;
  std::string executable;
};

// "app.json" as compact JSON, the form the install and the packaging write.
std::string write_bundle_manifest(const BundleManifest& manifest);

// The manifest read strictly (all three keys strings, none repeated), or why not.
core::Result<BundleManifest> read_bundle_manifest(const std::filesystem::path& bundle);

// Nothing when `bundle` holds a manifest naming `identifier` (and `version` when given) and
// an executable that is a plain name of a regular file with an execute bit; else
// "Invalid update bundle".
core::Status bundle(const std::filesystem::path& bundle, std::string_view identifier,
                    std::optional<std::string_view> version);

// A single path component that is neither empty, "." nor "..".
bool is_plain_name(std::string_view component);

} // namespace zorlan::updates
