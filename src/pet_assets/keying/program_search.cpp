/*
 * Locates an external program without starting anything: from_process() captures where the running
 * executable lies and what PATH holds, and find_program() searches only those captured values, so
 * a caller can also fill in a ProgramSearch by hand.
 */
#include "pet_assets/keying/program_search.h"

#include <cstdlib>
#include <system_error>

namespace zorlan::pet_assets::video_key {
namespace fs = std::filesystem;

ProgramSearch ProgramSearch::from_process() {
  ProgramSearch search;
  std::error_code ec;
  fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !executable.empty()) {
    search.executable = std::move(executable);
  }
  if (const char* path = std::getenv("PATH"); path != nullptr) {
    search.path_variable = path;
  }
  return search;
}

std::optional<fs::path> find_program(std::string_view name, const ProgramSearch& search) {
  std::error_code ec;
  if (search.executable && search.executable->has_parent_path()) {
    fs::path beside = search.executable->parent_path() / name;
    if (fs::is_regular_file(beside, ec)) {
      return beside;
    }
  }
  if (!search.path_variable) {
    return std::nullopt;
  }
  std::string_view rest = *search.path_variable;
  for (;;) {
    const std::size_t colon = rest.find(':');
    // For the last entry colon is npos and substr takes all that remains. With "/opt/bin::tools"
    // the entries are "/opt/bin", "" and "tools"; only the first is absolute and gets searched.
    const fs::path folder(rest.substr(0, colon));
    if (folder.is_absolute()) {
      fs::path candidate = folder / name;
      if (fs::is_regular_file(candidate, ec)) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    rest.remove_prefix(colon + 1);
  }
}

} // namespace zorlan::pet_assets::video_key
