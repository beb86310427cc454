#pragma once

// Where the keying's ffmpeg is found: the copy packaged beside our executable first, then the
// absolute folders of PATH. Empty and relative PATH entries are skipped, so the folder the
// application happens to be started from can never supply it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::pet_assets::video_key {

struct ProgramSearch {
  std::optional<std::filesystem::path> executable; // the running executable
  std::optional<std::string> path_variable;        // the value of PATH

  // The running executable (from /proc/self/exe) and this process's PATH.
  static ProgramSearch from_process();
};

// The first existing regular file (links followed) named `name`, or nothing.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  const ProgramSearch& search);

} // namespace zorlan::pet_assets::video_key
