#pragma once

// Binds the commands that load and change the signed-in account's pets, and registers the
// readers of the records they take.

#include "app/user_pet_cache_commands.h"
#include "core/result.h"

namespace zorlan::app::commands {

class Dispatcher;

core::Status bind_user_pet_cache_commands(Dispatcher& dispatcher, PetWindowRequests window = {});

} // namespace zorlan::app::commands
