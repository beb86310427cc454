/*
 * Turns a run's snapshot into the compact JSON that the pages get from the state event and from
 * the read command. Keys are written one by one in a fixed order, with the target as a nested
 * object, so both objects must be closed before the text is complete.
 */
#include "skills/assistant_tutorial/snapshot.h"

#include "core/json_writer.h"

namespace zorlan::skills::assistant_tutorial {
namespace {

// They shares the final return, which also covers a value outside the enum.
const char* pronoun_name(PetPronoun pronoun) {
  switch (pronoun) {
  case PetPronoun::He:
    return "he";
  case PetPronoun::She:
    return "she";
  case PetPronoun::They:
    break;
  }
  return "they";
}

} // namespace

std::string to_json(const Snapshot& snapshot) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("version");
  w.unsigned_integer(kSnapshotVersion);
  w.key("runEpoch");
  w.unsigned_integer(snapshot.run_epoch);
  w.key("runId");
  w.string(snapshot.run_id);
  w.key("step");
  w.string(step_name(snapshot.step));
  w.key("target");
  const Target& t = snapshot.target;
  w.begin_object();
  // The pairs point into the snapshot, so no string is copied. The pronoun is an enum and needs
  // its own call, which splits the strings into two tables.
  const std::pair<const char*, const std::string*> before_pronoun[] = {
      {"accountId", &t.account_id}, {"petId", &t.pet_id}, {"petName", &t.pet_name}};
  for (const auto& [key, value] : before_pronoun) {
    w.key(key);
    w.string(*value);
  }
  w.key("petPronoun");
  w.string(pronoun_name(t.pet_pronoun));
  const std::pair<const char*, const std::string*> media[] = {
      {"sittingImage", &t.sitting_image},      {"frontImage", &t.front_image},
      {"lowerLeftImage", &t.lower_left_image}, {"sittingVideo", &t.sitting_video},
      {"frontVideo", &t.front_video},          {"lowerLeftVideo", &t.lower_left_video}};
  for (const auto& [key, value] : media) {
    w.key(key);
    w.string(*value);
  }
  w.end_object();
  w.end_object();
  return out;
}

} // namespace zorlan::skills::assistant_tutorial
