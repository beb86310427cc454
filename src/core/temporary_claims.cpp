#include "core/temporary_claims.h"

#include <map>
#include <mutex>

namespace zorlan::core {
namespace {

// Held for a map update only, never across disk work.
struct Claims {
  std::mutex mutex;
  std::map<std::filesystem::path, int> count;
};

Claims& claims() {
  static Claims instance;
  return instance;
}

} // namespace

TemporaryClaim::TemporaryClaim(std::filesystem::path target)
    : target_(std::move(target).lexically_normal()) {
  Claims& all = claims();
  const std::lock_guard lock(all.mutex);
  ++all.count[target_];
}

TemporaryClaim::~TemporaryClaim() {
  Claims& all = claims();
  const std::lock_guard lock(all.mutex);
  const auto found = all.count.find(target_);
  if (found != all.count.end() && --found->second == 0) {
    all.count.erase(found);
  }
}

bool is_temporary_target_claimed(const std::filesystem::path& target) {
  Claims& all = claims();
  const std::lock_guard lock(all.mutex);
  return all.count.contains(target.lexically_normal());
}

} // namespace zorlan::core
