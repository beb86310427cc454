/*
 * Finds the paths on disk that belong to one account by running each pattern of the table over its
 * folder. The uid is hashed once; a pattern then picks the uid or the digest, and the name test
 * keeps the matching entries. Nothing is opened or removed here.
 */
#include "auth/account_files.h"

#include "core/digest.h"
#include "core/files.h"

#include <algorithm>
#include <fmt/format.h>
#include <system_error>

namespace zorlan::auth {
namespace fs = std::filesystem;

bool is_account_file_name(std::string_view name, std::string_view uid_name,
                          const AccountFilePattern& pattern) {
  if (!name.starts_with(uid_name)) {
    return false;
  }
  const std::string_view rest = name.substr(uid_name.size());
  // For uid "ab", ".json.tmp-" with `any_tail` accepts "ab.json.tmp-7", while plain ".json"
  // accepts only "ab.json", so that copy is not listed twice.
  return pattern.any_tail ? rest.starts_with(pattern.after_uid) : rest == pattern.after_uid;
}

core::Result<std::vector<fs::path>> account_files(const core::AppFolders& folders,
                                                  std::string_view uid) {
  std::vector<fs::path> found;
  const std::string digest = core::sha256_hex(uid);
  for (const AccountFilePattern& pattern : kAccountFilePatterns) {
    const std::string_view uid_name = pattern.hashed ? std::string_view(digest) : uid;
    const fs::path& root = pattern.root == AccountFileRoot::config ? folders.config : folders.data;
    const fs::path folder = root / pattern.folder;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec == std::errc::no_such_file_or_directory) {
      continue;
    }
    std::vector<fs::path> matched;
    // A failed open or step sets `ec` and ends the loop; the check below then returns the error
    // instead of a partial list.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
      if (is_account_file_name(it->path().filename().native(), uid_name, pattern)) {
        matched.push_back(it->path());
      }
    }
    if (ec) {
      return core::err(fmt::format("could not list {}: {}", core::path_to_string(folder),
                                   core::error_code_text(ec)));
    }
    std::ranges::sort(matched);
    found.insert(found.end(), matched.begin(), matched.end());
  }
  return found;
}

} // namespace zorlan::auth
