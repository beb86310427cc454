#pragma once

// The files this process is writing through a temporary right now. The start-up sweep leaves
// the temporaries of a claimed target alone, so it takes only what a killed run left behind,
// however its work interleaves with the writers of this run.

#include <filesystem>

namespace zorlan::core {

// Claims `target` from before its temporary is made until after it is renamed or removed.
// Claims nest: a target stays claimed while any claim on it lives.
class TemporaryClaim {
public:
  explicit TemporaryClaim(std::filesystem::path target);
  ~TemporaryClaim();
  TemporaryClaim(const TemporaryClaim&) = delete;
  TemporaryClaim& operator=(const TemporaryClaim&) = delete;

private:
  std::filesystem::path target_;
};

bool is_temporary_target_claimed(const std::filesystem::path& target);

} // namespace zorlan::core
