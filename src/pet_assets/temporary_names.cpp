/*
 * Builds the names of short-lived files and recognises them again from the text alone, without
 * touching the disk. Makers and tests share the constants below, so a changed mark takes effect in
 * both. Names built on a slot must fit the whole pattern, slot characters included, so a file with
 * a merely similar name is not matched.
 */
#include "pet_assets/temporary_names.h"

#include "core/files.h"
#include "pet_assets/asset_folders.h"
#include "pet_assets/keying/green_screen_key.h"
#include "pet_assets/version_manifest.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorlan::pet_assets {
namespace {

constexpr std::string_view kPartialMark = ".download-";
// What mkostemp puts in place of its six X's.
constexpr std::size_t kPartialSuffixLength = 6;
constexpr std::string_view kGreenScreenEnding = ".greenscreen.mp4";

bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A slot as both kinds of folder name them: ASCII letters, digits, '-' and '_' (companion slots
// have no length limit, so none is checked here).
bool is_slot_text(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return is_ascii_alphanumeric(c) || c == '-' || c == '_';
  });
}

// "{slot}{ending}".
bool is_slot_with_ending(std::string_view name, std::string_view ending) {
  return name.size() > ending.size() && name.ends_with(ending) &&
         is_slot_text(name.substr(0, name.size() - ending.size()));
}

// The slot of a name download_partial_template made; empty for any other name.
std::string_view partial_slot(std::string_view name) {
  if (!name.starts_with('.')) {
    return {};
  }
  name.remove_prefix(1);
  // In ".wave.download-a1B2c3" the leading dot is dropped and the mark found at 4, leaving slot
  // "wave" and the six characters "a1B2c3". An earlier second mark would fall into the slot text
  // and fail there, since a slot holds no dot.
  const std::size_t mark = name.rfind(kPartialMark);
  if (mark == std::string_view::npos) {
    return {};
  }
  const std::string_view slot = name.substr(0, mark);
  const std::string_view suffix = name.substr(mark + kPartialMark.size());
  const bool made_by_us = is_slot_text(slot) && suffix.size() == kPartialSuffixLength &&
                          std::ranges::all_of(suffix, is_ascii_alphanumeric);
  return made_by_us ? slot : std::string_view();
}

} // namespace

std::string download_partial_template(const std::filesystem::path& folder, std::string_view slot) {
  return (folder / fmt::format(".{}{}XXXXXX", slot, kPartialMark)).native();
}

bool is_download_partial_of(std::string_view name, std::string_view slot) {
  // partial_slot answers empty for a foreign name, so without the first test an empty slot would
  // match every such name.
  return !slot.empty() && partial_slot(name) == slot;
}

std::string green_screen_name(std::string_view slot) {
  return fmt::format("{}{}", slot, kGreenScreenEnding);
}

bool is_asset_folder_temporary(std::string_view name) {
  return !partial_slot(name).empty() || is_slot_with_ending(name, kGreenScreenEnding) ||
         core::is_temporary_beside_name(name, kVersionManifestName);
}

bool is_keying_folder(std::string_view name) {
  return name == video_key::kKeyingTempFolder;
}

bool is_keying_temporary(std::string_view name) {
  const std::string movie_ending = fmt::format(".{}", kKeyedVideoExtension);
  for (const std::string_view ending :
       {video_key::kKeyingTempEnding, video_key::kOlderIntermediateEnding}) {
    // Two endings come off in turn, the working one here and then the movie's, and what is left
    // must be a slot. A name with both endings but nothing before them is refused.
    if (name.size() > ending.size() && name.ends_with(ending) &&
        is_slot_with_ending(name.substr(0, name.size() - ending.size()), movie_ending)) {
      return true;
    }
  }
  return false;
}

} // namespace zorlan::pet_assets
