/*
 * Turns calls from pages into asset cache operations: each handler reads its arguments by
 * position, takes folders, locks and shared state from the App, runs one pet_assets operation and
 * turns the outcome into a Reply. The two download handlers share one immutable set of options and
 * build a new cache object for each call. Binding goes in order and returns the first failure,
 * which leaves the later commands unbound.
 */
#include "app/commands/pet_asset_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/certificate_portrait_commands.h"
#include "app/commands/dispatcher.h"
#include "app/commands/pet_asset_path_commands.h"
#include "app/commands/pet_asset_publication.h"
#include "core/json_writer.h"
#include "pet_assets/asset_readiness.h"
#include "pet_assets/companion_video_cache.h"
#include "pet_assets/remote_asset_cache.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace zorlan::app::commands {
namespace {

// resolve() is given JSON text, so a bare path has to be quoted and escaped first: cat.mp4 becomes
// "cat.mp4", quotes included.
std::string json_string(std::string_view text) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.string(text);
  return out;
}

// What every asset command shares; lives as long as the handlers.
struct PetAssetCommands {
  PetAssetCommandOptions options;

  // The options only point to a policy or keyer, and this method and keyer() hand out references
  // to them, so whatever is passed there must outlive the bound handlers.
  const pet_assets::DownloadPolicy& policy() const {
    return options.policy != nullptr ? *options.policy : pet_assets::build_download_policy();
  }

  // The keyer to use for one call: the configured one, or `fallback` built on `app`'s heavy lane.
  pet_assets::VideoKeyer& keyer(App& app,
                                std::optional<pet_assets::PooledVideoKeyer>& fallback) const {
    if (options.keyer != nullptr) {
      return *options.keyer;
    }
    // emplace() builds the keyer inside the caller's optional and returns a reference into it, so
    // the optional must live as long as the cache that is given the keyer.
    return fallback.emplace(app.heavy_lane());
  }

  Reply cache_remote_pet_asset(Call& call) const {
    App& app = call.app();
    AppState& state = app.state();
    // Stays empty when no callback is configured, which AppAccountPublication then reports as
    // success. Otherwise the lambda borrows this object and the App, and is owned by the local
    // `account`, so it ends with the call.
    std::function<core::Status()> sync;
    if (options.sync_pet_window_visibility) {
      sync = [this, &app] { return options.sync_pet_window_visibility(app); };
    }
    AppAccountPublication account(app, state, std::move(sync));
    // Declared before the cache, so that it is destroyed after it. It stays empty when the options
    // supply a keyer.
    std::optional<pet_assets::PooledVideoKeyer> fallback;
    const pet_assets::RemoteAssetCache cache{app.folders(),        state.asset_folder_locks,
                                             state.asset_activity, state.asset_cache_updates,
                                             app.events(),         account,
                                             keyer(app, fallback), policy(),
                                             options.transfer_pool};
    pet_assets::CacheRemotePetAssetRequest request;
    // Without argument 0 the request keeps its default account_uid. A publication that gets no
    // account changes nothing and broadcasts nothing.
    if (call.has(0)) {
      request.account_uid = call.text(0);
    }
    request.pet_id = call.text(1);
    request.url = call.text(2);
    request.kind = call.text(3);
    request.operation_id = call.text(4);
    request.slot = call.text(5);
    request.extension = call.text(6);
    request.version = call.signed_integer(7);
    auto answer = pet_assets::cache_remote_pet_asset(cache, request);
    // The error here is a structured record, sent as JSON through reject_record();
    // cache_companion_video() passes its error to plain reject().
    return answer ? resolve(std::move(answer).value()) : reject_record(to_json(answer.error()));
  }

  Reply cache_companion_video(Call& call) const {
    App& app = call.app();
    AppState& state = app.state();
    std::optional<pet_assets::PooledVideoKeyer> fallback;
    const pet_assets::CompanionVideoCache cache{app.folders(), state.asset_folder_locks,
                                                keyer(app, fallback), policy(),
                                                options.transfer_pool};
    auto path = pet_assets::cache_companion_video(cache, call.text(0), call.text(1), call.text(2));
    return path ? resolve(json_string(*path)) : reject(path.error());
  }
};

} // namespace

core::Status bind_pet_asset_commands(Dispatcher& d, PetAssetCommandOptions options) {
  // Has to come before bind_all() below: bind() fails for a record argument without a reader, and
  // get_pet_asset_readiness takes its requirements as a record at index 1.
  d.add_record_reader("AssetRequirementList", [](const core::json::Value& v) {
    return std::any(pet_assets::read_asset_requirements(v));
  });
  // Const, because downloads on the transfer lane may overlap and both handlers read this one
  // object without a lock.
  auto commands = std::make_shared<const PetAssetCommands>(PetAssetCommands{std::move(options)});

  // A download waits on its server (and on the folder lock another download holds) for up to
  // its time-outs: the transfer lane, so slow servers never hold the blocking pool.
  for (const auto& [name, handler] : std::initializer_list<std::pair<const char*, Handler>>{
           {"cache_remote_pet_asset",
            [commands](Call& call) { return commands->cache_remote_pet_asset(call); }},
           {"cache_companion_video",
            [commands](Call& call) { return commands->cache_companion_video(call); }}}) {
    // The elements of an initializer_list are const, so each handler is copied into bind(), and
    // the copy keeps its own share of `commands`.
    if (auto bound = d.bind(name, handler, Lane::transfer); !bound) {
      return bound;
    }
  }
  std::pair<const char*, Handler> handlers[] = {
      {"get_pet_asset_readiness",
       [](Call& call) {
         auto& requirements =
             call.record<std::vector<pet_assets::asset_cache_readiness::Requirement>>(1);
         auto statuses = pet_assets::get_pet_asset_readiness(
             call.app().folders(), call.app().state().asset_activity, call.text(0), requirements);
         return statuses ? resolve(pet_assets::to_json(*statuses)) : reject(statuses.error());
       }},
      {"get_pet_asset_cache_revisions",
       [](Call& call) {
         auto records = pet_assets::list_revisions(call.state().asset_cache_updates);
         return records ? resolve(pet_assets::to_json(*records)) : reject(records.error());
       }},
  };
  // No lane is passed, so both handlers go to the default, Lane::runtime, which is meant for quick
  // work.
  if (auto bound = d.bind_all(handlers); !bound) {
    return bound;
  }
  if (auto bound = bind_certificate_portrait_commands(d); !bound) {
    return bound;
  }
  // The callback is copied, not moved, out of the shared options: cache_remote_pet_asset() still
  // reads it there at each call.
  return bind_pet_asset_path_commands(d, commands->options.sync_pet_window_visibility);
}

} // namespace zorlan::app::commands
