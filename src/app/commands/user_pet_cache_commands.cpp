/*
 * Connects the page's commands on the signed-in account's pets to the functions that carry them
 * out. Two record readers are registered for the structured arguments, a pet override and a list
 * of server pets; the handlers then fetch these already converted with call.record. Results return
 * to the page through answer(), as the account state or an error text.
 */
#include "app/commands/user_pet_cache_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "core/json_read.h"
#include "pets/value_form.h"

#include <any>
#include <memory>
#include <utility>

namespace zorlan::app::commands {
namespace {

// Shared by both readers: a failed Result becomes the ReadError exception, with `at` as the offset
// of the offending value in the JSON. On success the value is moved into the std::any, which takes
// on its exact type.
template <class T> std::any record_or_throw(core::Result<T, std::string> read, std::size_t at) {
  if (!read) {
    throw core::json::ReadError(read.error(), at);
  }
  return std::any(std::move(read).value());
}

// Every command in the table replies in the same shape, so the page can handle each success as a
// full account state.
Reply answer(const core::Result<PetMutationResult>& result) {
  return result ? resolve(to_json(*result)) : reject(result.error());
}

} // namespace

core::Status bind_user_pet_cache_commands(Dispatcher& d, PetWindowRequests window) {
  d.add_record_reader("UserPetOverride", [](const core::json::Value& v) {
    return record_or_throw(pets::read_user_pet_override_value(v), v.offset());
  });
  d.add_record_reader("CachedServerPetList", [](const core::json::Value& v) {
    return record_or_throw(pets::read_cached_server_pets_value(v), v.offset());
  });
  // One constant copy is shared by the handlers that need it, and lives as long as they do, after
  // this function has returned.
  auto requests = std::make_shared<const PetWindowRequests>(std::move(window));

  // Argument positions are part of the contract with the page: text comes first, and a record,
  // where there is one, is argument 1. Records are moved out of the call, so a handler can take
  // each of them only once.
  std::pair<const char*, Handler> handlers[] = {
      {"get_user_pet_cache",
       [requests](Call& call) {
         return answer(get_user_pet_cache(call.app(), call.app().state(), *requests, call.text(0),
                                          call.window()));
       }},
      {"set_user_pets",
       [requests](Call& call) {
         return answer(
             set_user_pets(call.app(), call.app().state(), *requests, call.text(0),
                           std::move(call.record<std::vector<pets::CachedServerPet>>(1))));
       }},
      {"save_user_pet_override",
       [](Call& call) {
         return answer(save_user_pet_override(call.app(), call.app().state(), call.text(0),
                                              std::move(call.record<pets::UserPetOverride>(1))));
       }},
      {"switch_active_user_pet",
       [requests](Call& call) {
         return answer(
             switch_active_user_pet(call.app(), call.app().state(), *requests, call.text(0)));
       }},
      {"delete_user_pet_local",
       [requests](Call& call) {
         return answer(
             delete_user_pet_local(call.app(), call.app().state(), *requests, call.text(0)));
       }},
      {"clear_active_user_pet_cache",
       [requests](Call& call) {
         return answer(
             clear_active_user_pet_cache(call.app(), call.app().state(), *requests, call.window()));
       }},
  };
  // The result of binding is passed on, so the caller has to check it to learn of a failure.
  return d.bind_all(handlers);
}

} // namespace zorlan::app::commands
