#pragma once

// The readiness query: for each wanted asset of a pet, what the cache holds of it now, read
// without folder locks and without starting any download.

#include "core/app_folders.h"
#include "core/json.h"
#include "core/result.h"
#include "pet_assets/activity.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets {

// One requirement: an object with exactly "kind", "slot" and "version", or an array of those
// three values in that order; throws core::json::ReadError.
asset_cache_readiness::Requirement read_asset_requirement(const core::json::Value& v);
std::vector<asset_cache_readiness::Requirement> read_asset_requirements(const core::json::Value& v);

// Fails with "Invalid pet id", the path resolver's text, or Activity::inspect's texts.
core::Result<std::vector<asset_cache_readiness::AssetStatus>>
get_pet_asset_readiness(const core::Result<core::AppFolders>& folders,
                        asset_cache_readiness::Activity& activity, std::string_view pet_id,
                        std::span<const asset_cache_readiness::Requirement> requirements);

// A compact JSON array of {"kind","slot","version","localVersion","revision","status"}.
std::string to_json(const std::vector<asset_cache_readiness::AssetStatus>& statuses);

} // namespace zorlan::pet_assets
