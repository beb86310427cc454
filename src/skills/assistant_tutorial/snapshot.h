#pragma once

// A run's public state: who it is for (the target the main window chose) and where it stands.
// Sent as "assistant-tutorial://state" after every change of the run.

#include "skills/assistant_tutorial/steps.h"

#include <cstdint>
#include <string>

namespace zorlan::skills::assistant_tutorial {

enum class PetPronoun : std::uint8_t { He, She, They };

// The ten fields in the order of the writer; start checks them, the run reads petId and
// accountId.
struct Target {
  std::string account_id;
  std::string pet_id;
  std::string pet_name;
  PetPronoun pet_pronoun = PetPronoun::They;
  std::string sitting_image;
  std::string front_image;
  std::string lower_left_image;
  std::string sitting_video;
  std::string front_video;
  std::string lower_left_video;
};

inline constexpr std::uint8_t kSnapshotVersion = 1;

struct Snapshot {
  std::uint64_t run_epoch = 0;
  std::string run_id;
  Step step = Step::Preparing;
  Target target;
};

// {"version":1,"runEpoch":…,"runId":…,"step":…,"target":{…}}, compact.
std::string to_json(const Snapshot& snapshot);

} // namespace zorlan::skills::assistant_tutorial
