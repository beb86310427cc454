#pragma once

// Forgets what this machine keeps for a deleted account: the in-memory pet cache when it is
// that account's (and no window but the main one may load it again), the folders of the pets its
// pet folder record or its cache lists (unless another account or a local pet still uses one),
// its reminders, its unsent usage records, every file of the account (account_files.h), and it
// has the pages' storage wiped once the web engine has closed it (app/web_storage_wipe.h).
// Disk work: on the blocking lane, never on the main thread.

#include "core/result.h"

#include <string_view>

namespace zorlan::app {
class App;
}

namespace zorlan::auth {

core::Status purge_account_local_data(app::App& app, std::string_view uid);

} // namespace zorlan::auth
