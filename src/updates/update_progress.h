#pragma once

// Progress of one update installation, as the interface's channel receives it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zorlan::updates {

struct UpdateProgressEvent {
  enum class Phase : std::uint8_t { Downloading, Verifying, Extracting, Replacing };
  Phase phase = Phase::Downloading;
  std::uint64_t downloaded = 0;       // Downloading only
  std::optional<std::uint64_t> total; // Downloading only

  static UpdateProgressEvent downloading(std::uint64_t downloaded,
                                         std::optional<std::uint64_t> total) {
    return {Phase::Downloading, downloaded, total};
  }
  static UpdateProgressEvent of(Phase phase) { return {phase, 0, std::nullopt}; }
  friend bool operator==(const UpdateProgressEvent&, const UpdateProgressEvent&) = default;
};

// Called in program order from whichever thread is working; must not throw.
using UpdateProgress = std::function<void(const UpdateProgressEvent&)>;

// {"phase":"downloading","downloaded":D,"total":T|null}, {"phase":"verifying"}, ...
std::string progress_event_json(const UpdateProgressEvent& event);

} // namespace zorlan::updates
