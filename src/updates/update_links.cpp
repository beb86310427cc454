/*
 * Checks that the links in an unpacked folder lead nowhere above it. links_stay_inside walks the
 * tree and has resolve replay each link's lookup one component at a time, with the folders entered
 * so far as a stack and the components still to come as a queue.
 */
#include "updates/update_links.h"

#include <deque>
#include <fmt/format.h>
#include <string>
#include <system_error>
#include <vector>

namespace zorlan::updates {
namespace fs = std::filesystem;

namespace {

// The system gives up after 40 links in one lookup; so does this.
constexpr int kMaxLinkHops = 40;

// Escapes also covers what cannot be judged: an unreadable link, an absolute target or too many
// hops.
enum class Resolution { Inside, Escapes };

// Follows `link` (below `top`) component by component. `folders` always names real folders
// under `top`, so the system never follows a link on the way to the next component.
Resolution resolve(const fs::path& top, const fs::path& link) {
  std::vector<fs::path> folders;
  for (const fs::path& part : link.lexically_relative(top).parent_path()) {
    folders.push_back(part);
  }
  const auto here = [&] {
    fs::path path = top;
    for (const fs::path& part : folders) {
      path /= part;
    }
    return path;
  };
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  if (error) {
    return Resolution::Escapes;
  }
  std::deque<fs::path> pending;
  int hops = 0;
  // Puts a target's components ahead of those still waiting, as a lookup finishes a link before
  // going on: with "c" waiting, the target "d/e" gives d, e, c. The 41st link is refused, which
  // also ends loops such as "x -> x".
  auto queue_target = [&](const fs::path& next) {
    if (next.is_absolute() || ++hops > kMaxLinkHops) {
      return false;
    }
    pending.insert(pending.begin(), next.begin(), next.end());
    return true;
  };
  if (!queue_target(target)) {
    return Resolution::Escapes;
  }
  while (!pending.empty()) {
    const fs::path part = pending.front();
    pending.pop_front();
    if (part.empty() || part == ".") {
      continue;
    }
    // Link "b -> a/.." beside "a -> .": a is a link, so the queue becomes ".", ".."; the dot is
    // skipped, and ".." meets an empty stack. That counts as leaving even if later components
    // would lead back in.
    if (part == "..") {
      if (folders.empty()) {
        return Resolution::Escapes;
      }
      folders.pop_back();
      continue;
    }
    const fs::path candidate = here() / part;
    const fs::file_status status = fs::symlink_status(candidate, error);
    if (error || status.type() == fs::file_type::not_found) {
      return Resolution::Inside; // leads nowhere: nothing to reach through it
    }
    if (status.type() == fs::file_type::symlink) {
      target = fs::read_symlink(candidate, error);
      if (error || !queue_target(target)) {
        return Resolution::Escapes;
      }
      continue;
    }
    folders.push_back(part);
  }
  return Resolution::Inside;
}

} // namespace

core::Status links_stay_inside(const fs::path& top) {
  std::error_code error;
  fs::recursive_directory_iterator walk(top, error);
  if (error) {
    return core::err(fmt::format("{}: {}", top.string(), error.message()));
  }
  // The iterator does not descend through links to folders by default, so the walk itself stays in
  // the tree and each link is judged where it lies.
  for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    if (error) {
      return core::err(fmt::format("{}: {}", top.string(), error.message()));
    }
    if (walk->is_symlink(error) && resolve(top, walk->path()) == Resolution::Escapes) {
      return core::err(fmt::format("the link {} leads out of the update",
                                   walk->path().lexically_relative(top).string()));
    }
  }
  return {};
}

} // namespace zorlan::updates
