/*
 * Puts one of three awkward things at a path and later checks, without following links, that it is
 * still there. plant() and still_planted() must be given the same kind and limit, since the size
 * check relies on both.
 */
#include "support/hostile_files.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zorlan::test {
namespace fs = std::filesystem;

std::vector<HostileCase> hostile_cases() {
  return {{Hostile::Pipe, "named pipe"},
          {Hostile::Oversized, "file over the limit"},
          {Hostile::LinkOutside, "link to a file outside"}};
}

void plant(Hostile kind, const fs::path& at, std::size_t limit, const fs::path& outside) {
  fs::create_directories(at.parent_path());
  switch (kind) {
  case Hostile::Pipe:
    // A failed assertion returns from this function only; the calling test runs on.
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at;
    break;
  case Hostile::Oversized:
    write_text(at, "{");
    // With a limit of 10 the file becomes 11 bytes: the brace, then zeros.
    fs::resize_file(at, limit + 1);
    break;
  case Hostile::LinkOutside:
    write_text(outside, "outside");
    fs::create_symlink(outside, at);
    break;
  }
}

bool still_planted(Hostile kind, const fs::path& at, std::size_t limit) {
  std::error_code ec;
  // A missing entry gives a status that matches none of the kinds, so the answer is false.
  const fs::file_status status = fs::symlink_status(at, ec);
  switch (kind) {
  case Hostile::Pipe:
    return fs::is_fifo(status);
  case Hostile::Oversized:
    return fs::is_regular_file(status) && fs::file_size(at, ec) == limit + 1;
  case Hostile::LinkOutside:
    return fs::is_symlink(status);
  }
  return false;
}

std::vector<fs::path> entries_starting_with(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> out;
  std::error_code ec;
  // An error, such as a missing folder, ends the loop and whatever was found so far is returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) {
      out.push_back(it->path());
    }
  }
  return out;
}

} // namespace zorlan::test
