#pragma once

// Forgets what this machine keeps for a deleted account: the in-memory pet cache when it is
// that account's, the media folders of the pets its cache file lists, and every file of the
// account (account_files.h): the cache file and the unreadable copies set aside beside it.

#include "core/result.h"

#include <string_view>

namespace zorlan::app {
class App;
}

namespace zorlan::auth {

core::Status purge_account_local_data(app::App& app, std::string_view uid);

} // namespace zorlan::auth
