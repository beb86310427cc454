#include "auth/cancel_registry.h"

#include "core/guarded.h"
#include "core/text.h"

#include <map>
#include <string>
#include <utility>

namespace zorlan::auth::oauth_cancel_registry {
namespace {

using Map = std::map<std::string, CancelFlag, std::less<>>;

// Lives until the process ends. A poisoned lock is no error here: every operation goes on
// with the map as it finds it.
core::Guarded<Map>& registry() {
  static core::Guarded<Map> REGISTRY;
  return REGISTRY;
}

} // namespace

CancelFlag register_oauth_listener(std::string_view provider) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto map = registry().lock_ignoring_poison();
  auto [entry, inserted] = map->try_emplace(std::string(provider), flag);
  if (!inserted) {
    // The older wait of the same provider ends at its next pass.
    std::exchange(entry->second, flag)->exchange(true);
  }
  return flag;
}

void release_oauth_listener(std::string_view provider, const CancelFlag& flag) {
  auto map = registry().lock_ignoring_poison();
  auto entry = map->find(provider);
  if (entry != map->end() && entry->second == flag) {
    map->erase(entry);
  }
}

core::Status cancel_other_oauth_polls(std::string_view provider) {
  const std::string_view trimmed = core::trim_white_space(provider);
  if (trimmed.empty()) {
    return core::err("OAuth provider is empty.");
  }
  auto map = registry().lock_ignoring_poison();
  for (auto entry = map->begin(); entry != map->end();) {
    if (entry->first == trimmed) {
      ++entry;
      continue;
    }
    entry->second->store(true);
    entry = map->erase(entry);
  }
  return {};
}

void cancel_all_oauth_polls() {
  auto map = registry().lock_ignoring_poison();
  for (auto& [provider, flag] : *map) {
    flag->store(true);
  }
  map->clear();
}

Registration::Registration(std::string_view provider)
    : provider_(provider), flag_(register_oauth_listener(provider)) {}

Registration::~Registration() {
  release();
}

void Registration::release() {
  if (!released_) {
    released_ = true;
    release_oauth_listener(provider_, flag_);
  }
}

} // namespace zorlan::auth::oauth_cancel_registry
