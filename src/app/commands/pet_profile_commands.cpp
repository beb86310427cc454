/*
 * Connects the page's pet profile, deletion and media import commands to the functions that carry
 * them out. The profile reader is registered first, then a table of handlers, then the photo data
 * import on its own. Each handler takes its arguments from the Call by position and turns the
 * function's result into a Reply through answer().
 */
#include "app/commands/pet_profile_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "app/pet_photo_data_import.h"
#include "app/pet_photo_import.h"
#include "app/pet_profile_commands.h"
#include "app/pet_video_selection.h"
#include "core/json_read.h"
#include "pets/value_form.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zorlan::app::commands {
namespace {

// Success sends the whole account state as JSON, failure the error text.
Reply answer(const core::Result<PetMutationResult>& result) {
  return result ? resolve(to_json(*result)) : reject(result.error());
}

} // namespace

core::Status bind_pet_profile_commands(Dispatcher& d, PetWindowRequests window) {
  d.add_record_reader("PetProfile", [](const core::json::Value& v) {
    auto read = pets::read_pet_profile_value(v);
    if (!read) {
      // Carries the offset of the value, so the error points at the profile's place in the page's
      // JSON.
      throw core::json::ReadError(read.error(), v.offset());
    }
    return std::any(std::move(read).value());
  });
  // The handlers outlive this function, so they share ownership of one constant copy instead of
  // referring to the parameter.
  auto requests = std::make_shared<const PetWindowRequests>(std::move(window));

  std::pair<const char*, Handler> handlers[] = {
      {"save_pet_profile",
       [](Call& call) {
         return answer(save_pet_profile(call.app(), call.app().state(),
                                        std::move(call.record<pets::PetProfile>(0))));
       }},
      {"delete_pet",
       [requests](Call& call) {
         return answer(delete_pet(call.app(), call.app().state(), *requests, call.text(0)));
       }},
      {"import_pet_photos",
       [](Call& call) {
         // The second argument is optional; without it the import receives nullopt, not an empty
         // id.
         const std::optional<std::string> server_id =
             call.has(1) ? std::optional<std::string>(call.text(1)) : std::nullopt;
         return answer(
             import_pet_photos(call.app(), call.app().state(), call.text_list(0), server_id));
       }},
      {"import_pet_video_path",
       [requests](Call& call) {
         return answer(
             import_pet_video_path(call.app(), call.app().state(), *requests, call.text(0)));
       }},
      {"use_default_pet_video",
       [requests](Call& call) {
         return answer(use_default_pet_video(call.app(), call.app().state(), *requests));
       }},
  };
  // A failure here returns at once, leaving the photo data command unbound.
  if (auto bound = d.bind_all(handlers); !bound) {
    return bound;
  }
  // Bound apart from the table because it names a lane, Lane::blocking, which the table's name and
  // handler pairs have no place for.
  return d.bind(
      "import_pet_photo_data",
      [](Call& call) {
        return answer(import_pet_photo_data(call.app(), call.app().state(), call.text(0),
                                            call.text(1), call.text(2)));
      },
      Lane::blocking);
}

} // namespace zorlan::app::commands
