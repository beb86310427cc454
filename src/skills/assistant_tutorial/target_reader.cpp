/*
 * Reads a page's JSON into a Target, with all ten fields required. A table of field names and a
 * table of destinations run in parallel, and the record reader hands over each field with its
 * index, which selects the place to store it.
 */
#include "skills/assistant_tutorial/target_reader.h"

#include "core/json_closed_record.h"
#include "core/json_read.h"

#include <array>
#include <fmt/format.h>

namespace zorlan::skills::assistant_tutorial {
namespace json = core::json;

namespace {

PetPronoun read_pronoun(const json::Value& v) {
  const std::string name = json::read_string(v);
  if (name == "he") {
    return PetPronoun::He;
  }
  if (name == "she") {
    return PetPronoun::She;
  }
  if (name == "they") {
    return PetPronoun::They;
  }
  // fail must not return, because the function has no value to give after it.
  json::fail(v, fmt::format("unknown variant `{}`, expected one of `he`, `she`, `they`", name));
}

} // namespace

Target read_target(const json::Value& v) {
  using json::Presence;
  static constexpr std::array<json::FieldSpec, 10> kFields{{
      {"accountId", Presence::Required},
      {"petId", Presence::Required},
      {"petName", Presence::Required},
      {"petPronoun", Presence::Required},
      {"sittingImage", Presence::Required},
      {"frontImage", Presence::Required},
      {"lowerLeftImage", Presence::Required},
      {"sittingVideo", Presence::Required},
      {"frontVideo", Presence::Required},
      {"lowerLeftVideo", Presence::Required},
  }};
  Target t;
  // Entry i receives field i of kFields, so both tables must be reordered together. Index 4,
  // "sittingImage", goes to sitting_image; index 3 is null because the pronoun is parsed into an
  // enum and never stored through this table.
  std::string* const strings[] = {
      &t.account_id,  &t.pet_id,           &t.pet_name,      nullptr,        &t.sitting_image,
      &t.front_image, &t.lower_left_image, &t.sitting_video, &t.front_video, &t.lower_left_video};
  json::read_closed_record(v, "Target", kFields, [&](std::size_t i, const json::Value& field) {
    if (i == 3) {
      t.pet_pronoun = read_pronoun(field);
    } else {
      *strings[i] = json::read_string(field);
    }
  });
  return t;
}

} // namespace zorlan::skills::assistant_tutorial
