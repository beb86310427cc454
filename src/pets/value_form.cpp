/*
 * Rebuilds a JSON value so that each object has unique keys in byte order, and offers readers that
 * pass a record reader to read_value_form and answer errors as text.
 */
#include "pets/value_form.h"

#include <map>

namespace zorlan::pets {

namespace json = core::json;

// Recurses through arrays and objects, so nested objects are reordered too, while array items keep
// their order. Rebuilt values take over the source offsets, and other values are returned
// unchanged.
json::Value to_value_form(const json::Value& v) {
  if (v.is_array()) {
    json::Array items;
    items.reserve(v.as_array().size());
    for (const json::Value& item : v.as_array()) {
      items.push_back(to_value_form(item));
    }
    json::Value out(std::move(items));
    out.set_offset(v.offset());
    return out;
  }
  if (v.is_object()) {
    // std::map on std::string orders keys by their bytes taken as unsigned.
    std::map<std::string, const json::Member*> last;
    for (const json::Member& member : v.as_object()) {
      // A repeated key keeps its last member: {"b":1,"a":2,"b":3} becomes {"a":2,"b":3}. The
      // stored pointers refer into v, which stays unmodified here.
      last.insert_or_assign(member.key, &member);
    }
    json::Object members;
    members.reserve(last.size());
    for (const auto& [key, member] : last) {
      members.push_back(json::Member{key, to_value_form(member->value), member->key_offset});
    }
    json::Value out(std::move(members));
    out.set_offset(v.offset());
    return out;
  }
  return v;
}

core::Result<PetProfile, std::string> read_pet_profile_value(const json::Value& v) {
  return read_value_form<PetProfile>(v, read_pet_profile);
}

core::Result<UserPetOverride, std::string> read_user_pet_override_value(const json::Value& v) {
  return read_value_form<UserPetOverride>(v, read_user_pet_override);
}

core::Result<CachedServerPet, std::string> read_cached_server_pet_value(const json::Value& v) {
  return read_value_form<CachedServerPet>(v, read_cached_server_pet);
}

core::Result<std::vector<CachedServerPet>, std::string>
read_cached_server_pets_value(const json::Value& v) {
  return read_value_form<std::vector<CachedServerPet>>(v, [](const json::Value& list) {
    return json::read_list<CachedServerPet>(list, read_cached_server_pet);
  });
}

} // namespace zorlan::pets
