#pragma once

// The names of the files the asset cache and the keyer make in an asset folder only for the
// length of one run, and how to recognise them. A run that is killed half-way leaves them
// behind; the start-up sweep (leftover_sweep.h) removes what matches here and nothing else, so
// every maker takes its name from here (the keyer from its own constants, green_screen_key.h).

#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::pet_assets {

// "{folder}/.{slot}.download-XXXXXX": the template mkostemp fills in for a download's body.
std::string download_partial_template(const std::filesystem::path& folder, std::string_view slot);

// Whether `name` is a file download_partial_template made for `slot`.
bool is_download_partial_of(std::string_view name, std::string_view slot);

// "{slot}.greenscreen.mp4": a downloaded green-screen video waiting for the keyer.
std::string green_screen_name(std::string_view slot);

// Whether `name`, an entry directly in an asset folder, is one of the files above or the
// manifest's temporary file ("versions.json.tmp-" and twelve letters or digits). The keyer's
// folder is recognised apart (is_keying_folder).
bool is_asset_folder_temporary(std::string_view name);

// ".keying", the keyer's working folder in an asset folder.
bool is_keying_folder(std::string_view name);

// Whether `name`, an entry of the keyer's working folder, is a working file of a keyed movie
// "{slot}.mov".
bool is_keying_temporary(std::string_view name);

} // namespace zorlan::pet_assets
