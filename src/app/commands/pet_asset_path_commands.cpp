/*
 * Binds three commands on cached asset paths, each a handler that runs one pet_assets operation
 * with what the call's App provides and turns the outcome into a Reply. Reconciliation and
 * invalidation reach the account's cache through an adapter object that lives on the handler's
 * stack for that one call. The commands are bound in order, and the first failure is returned at
 * once.
 */
#include "app/commands/pet_asset_path_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/dispatcher.h"
#include "app/commands/pet_asset_invalidation.h"
#include "app/commands/pet_asset_reconciliation.h"
#include "pet_assets/asset_path_opening.h"

#include <utility>

namespace zorlan::app::commands {

core::Status
bind_pet_asset_path_commands(Dispatcher& d,
                             std::function<core::Status(App&)> sync_pet_window_visibility) {
  // The callback moves into the closure, so it lives as long as the bound handler does.
  auto reconcile = [sync = std::move(sync_pet_window_visibility)](Call& call) {
    App& app = call.app();
    std::function<core::Status()> sync_app;
    if (sync) {
      // Borrowing `sync` is enough, because sync_app passes to the local `account` and ends with
      // this call, while `sync` belongs to the handler. An empty callback leaves sync_app empty
      // too.
      sync_app = [&sync, &app] { return sync(app); };
    }
    AppReconciledAccount account(app, app.state(), std::move(sync_app));
    pet_assets::ReconcileAssetPathsRequest request;
    if (call.has(0)) {
      request.account_uid = call.text(0);
    }
    request.pet_id = call.text(1);
    request.observed_image_paths = call.text_list(2);
    request.observed_video_paths = call.text_list(3);
    auto answer = pet_assets::reconcile_pet_asset_paths(
        {app.folders(), app.state().asset_folder_locks, account}, request);
    // A failed reconciliation is sent as a JSON record; the other two commands give their error to
    // plain reject().
    return answer ? resolve(std::move(answer).value()) : reject_record(to_json(answer.error()));
  };
  auto invalidate = [](Call& call) {
    App& app = call.app();
    AppState& state = app.state();
    AppInvalidatedAccount account(app, state);
    auto answer = pet_assets::invalidate_cached_pet_asset(
        {app.folders(), state.asset_folder_locks, state.asset_activity, account},
        {call.text(0), call.text(1), call.text(2), call.text(3)});
    return answer ? resolve(std::move(answer).value()) : reject(answer.error());
  };
  // Both wait for folder locks that downloads hold for minutes: the blocking lane.
  if (auto bound = d.bind("reconcile_pet_asset_paths", std::move(reconcile), Lane::blocking);
      !bound) {
    return bound;
  }
  if (auto bound = d.bind("invalidate_cached_pet_asset", std::move(invalidate), Lane::blocking);
      !bound) {
    return bound;
  }
  // Resolves the file on disk and listens a moment for the desktop's verdict: off the main
  // thread.
  return d.bind(
      "open_asset_path",
      [](Call& call) {
        auto opened =
            pet_assets::open_asset_path(call.app().folders(), call.app().opener(), call.text(0));
        return opened ? resolve_null() : reject(opened.error());
      },
      Lane::blocking);
}

} // namespace zorlan::app::commands
