#include "device/code_places.h"

#include "device/confinement.h"

#include <array>
#include <cstdlib>
#include <sys/stat.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> real_path(const fs::path& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    return std::nullopt;
  }
  fs::path out(real);
  std::free(real);
  return out;
}

std::optional<FileId> id_of(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return file_id(st);
}

std::optional<FileId> folder_id(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  return file_id(st);
}

// Read at login or by every new shell, or run from it.
constexpr std::array<std::string_view, 30> kHomePlaces{
    ".bashrc",       ".bashrc.d",  ".bash_profile", ".bash_login",    ".bash_logout",
    ".bash_aliases", ".profile",   ".zshrc",        ".zshenv",        ".zprofile",
    ".zlogin",       ".zlogout",   ".cshrc",        ".tcshrc",        ".login",
    ".logout",       ".kshrc",     ".mkshrc",       ".xprofile",      ".xsession",
    ".xsessionrc",   ".xinitrc",   ".xserverrc",    ".Xclients",      ".pam_environment",
    ".ssh",          ".local/bin", "bin",           ".kde/Autostart", ".kde4/Autostart"};
// Autostart entries and scripts, user services, the environment of the session, the fish shell's
// start-up, and which program opens which kind of file.
constexpr std::array<std::string_view, 12> kConfigPlaces{"autostart",
                                                         "autostart-scripts",
                                                         "systemd",
                                                         "environment.d",
                                                         "fish",
                                                         "mimeapps.list",
                                                         "gnome-mimeapps.list",
                                                         "kde-mimeapps.list",
                                                         "xfce-mimeapps.list",
                                                         "lxqt-mimeapps.list",
                                                         "plasma-workspace",
                                                         "upstart"};
// Desktop entries (their Exec lines run from menus and file managers), user services and
// D-Bus services started on demand.
constexpr std::array<std::string_view, 3> kDataPlaces{"applications", "systemd", "dbus-1"};

} // namespace

fs::path canonical_prefix(const fs::path& path) {
  fs::path existing = path;
  fs::path rest;
  while (true) {
    if (auto real = real_path(existing)) {
      return rest.empty() ? *real : *real / rest;
    }
    if (!existing.has_relative_path()) {
      return path;
    }
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
}

CodePlaces::CodePlaces(const std::vector<fs::path>& places) {
  for (const fs::path& place : places) {
    add(place.lexically_normal());
  }
}

void CodePlaces::add(const fs::path& path) {
  if (!path.has_filename()) {
    return;
  }
  // As named: the folder canonical, the place itself not followed.
  const fs::path named = canonical_prefix(path.parent_path()) / path.filename();
  places_.push_back({named, id_of(named.parent_path()), folder_id(named)});
  // A place that is a link (a start-up file kept among the user's dotfiles) is changed through
  // what it points to as well.
  if (auto target = real_path(named); target && *target != named) {
    places_.push_back({*target, id_of(target->parent_path()), folder_id(*target)});
  }
}

CodePlaces CodePlaces::for_user(const fs::path& home, const fs::path& config_home,
                                const fs::path& data_home,
                                const std::optional<fs::path>& executable) {
  std::vector<fs::path> places;
  for (std::string_view name : kHomePlaces) {
    places.push_back(home / name);
  }
  std::vector<fs::path> configs{home / ".config"};
  if (!config_home.empty() && config_home != configs.front()) {
    configs.push_back(config_home);
  }
  for (const fs::path& folder : configs) {
    for (std::string_view name : kConfigPlaces) {
      places.push_back(folder / name);
    }
  }
  std::vector<fs::path> datas{home / ".local" / "share"};
  if (!data_home.empty() && data_home != datas.front()) {
    datas.push_back(data_home);
  }
  for (const fs::path& folder : datas) {
    for (std::string_view name : kDataPlaces) {
      places.push_back(folder / name);
    }
  }
  places.emplace_back("/var/spool/cron");
  if (executable && executable->has_parent_path()) {
    // The installed folder; an executable kept loose in the home folder (or above it) is guarded
    // alone, not the whole home folder.
    const fs::path installed = executable->parent_path();
    places.push_back(path_holds(canonical_prefix(installed), canonical_prefix(home)) ? *executable
                                                                                     : installed);
  }
  return CodePlaces(places);
}

bool CodePlaces::covers(const fs::path& canonical) const {
  for (const Place& place : places_) {
    if (path_holds(place.path, canonical)) {
      return true;
    }
  }
  return false;
}

bool CodePlaces::holds(const fs::path& canonical) const {
  for (const Place& place : places_) {
    if (path_holds(canonical, place.path)) {
      return true;
    }
  }
  return false;
}

bool CodePlaces::covers_step(const FileId& folder, std::string_view name) const {
  for (const Place& place : places_) {
    if (place.parent_id && *place.parent_id == folder && place.path.filename().native() == name) {
      return true;
    }
  }
  return false;
}

bool CodePlaces::is_place(const FileId& folder) const {
  for (const Place& place : places_) {
    if (place.id && *place.id == folder) {
      return true;
    }
  }
  return false;
}

} // namespace zorlan::device
