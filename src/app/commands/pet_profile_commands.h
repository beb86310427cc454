#pragma once

// Binds the commands that save and delete local pets and bring chosen photos and videos into a
// pet's folder, and registers the reader of the profile they take.

#include "app/user_pet_cache_commands.h"
#include "core/result.h"

namespace zorlan::app::commands {

class Dispatcher;

core::Status bind_pet_profile_commands(Dispatcher& dispatcher, PetWindowRequests window = {});

} // namespace zorlan::app::commands
