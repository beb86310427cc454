/*
 * Answers one command that finds a companion's portrait and works out its placement. The id is
 * checked first, then the image bytes come from the packaged resources or a download, and the
 * decoder's placement goes back as JSON. A call that names neither source, or an image that yields
 * no placement, resolves to null; a reported failure on the way rejects with its text. The caller
 * may supply the host, resource folder and policy, and defaults fill the gaps.
 */
#include "app/commands/certificate_portrait_commands.h"

#include "app/commands/dispatcher.h"
#include "app/config/app_config.h"
#include "core/files.h"
#include "core/text.h"
#include "pet_assets/certificate_portrait.h"
#include "pet_assets/certificate_portrait_download.h"

#include <exception>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace zorlan::app::commands {
namespace fs = std::filesystem;

namespace {

core::Result<fs::path> executable_resources_dir() {
  std::error_code ec;
  // On Linux this link names the running binary, so a program at /opt/pets/bin/app looks in
  // /opt/pets/bin/resources, whatever the working directory.
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return core::err(fmt::format("Failed to resolve the resource directory: {}",
                                 core::os_error_text(ec.value())));
  }
  return executable.parent_path() / "resources";
}

// A step whose failure to run at all (out of memory) becomes the command's error text rather
// than escaping the handler.
template <class Step>
auto run_guarded(fmt::format_string<std::string> failure, Step step) -> decltype(step()) {
  // Step must return a type that core::err converts to, as both paths share its return type.
  // Errors it returns pass through unchanged; only exceptions are reworded.
  try {
    return step();
  } catch (const std::exception& e) {
    return core::err(fmt::format(failure, std::string(e.what())));
  }
}

class CertificatePortraitCommands {
public:
  explicit CertificatePortraitCommands(CertificatePortraitCommandOptions options)
      : options_(std::move(options)) {
    // The host must be settled before the default policy below is built from it.
    if (options_.storage_host.empty()) {
      options_.storage_host = std::string(config::kPortraitStorageHost);
    }
    if (!options_.resources_dir) {
      options_.resources_dir = executable_resources_dir;
    }
    // A policy given by the caller is only pointed at, so it has to outlive this object.
    if (options_.policy == nullptr) {
      policy_ = pet_assets::certificate_portrait_policy(options_.storage_host);
      options_.policy = &policy_;
    }
  }
  // The options may point at the member policy.
  CertificatePortraitCommands(const CertificatePortraitCommands&) = delete;
  CertificatePortraitCommands& operator=(const CertificatePortraitCommands&) = delete;

  Reply analyze(Call& call) const {
    const std::string& companion_id = call.text(0);
    // The id becomes a folder name in the packaged path, so it is checked before either source is
    // tried.
    if (auto valid = core::validate_cache_component(companion_id, "companion id"); !valid) {
      return reject(valid.error());
    }
    auto bytes = portrait_bytes(call, companion_id);
    if (!bytes) {
      return reject(bytes.error());
    }
    if (!*bytes) {
      return resolve_null();
    }
    auto placement = run_guarded("Failed to analyze companion portrait: {}",
                                 [&] { return pet_assets::decode_certificate_portrait(**bytes); });
    if (!placement) {
      return reject(placement.error());
    }
    // There are two layers here: the outer result carried a failure, the inner optional says
    // whether a placement was found.
    return *placement ? resolve(pet_assets::to_json(**placement)) : resolve_null();
  }

private:
  // The packaged portrait when a resource folder is named (the URL is then ignored), else the
  // downloaded one, else nothing.
  core::Result<std::optional<std::string>> portrait_bytes(const Call& call,
                                                          const std::string& companion_id) const {
    // A named folder settles the source: an error in this branch ends the call, and the download
    // is not tried.
    if (call.has(1)) {
      const std::string& resource_dir = call.text(1);
      if (resource_dir != "companions" && resource_dir != "companions-staging") {
        return core::err(fmt::format("Invalid companion resource directory: {}", resource_dir));
      }
      auto resources = options_.resources_dir();
      if (!resources) {
        return core::err(resources.error());
      }
      // Both names read the one packaged folder.
      const fs::path file = *resources / "companions" / companion_id / "standing.png";
      auto read = run_guarded("Failed to read companion portrait: {}",
                              [&] { return pet_assets::read_certificate_portrait_file(file); });
      if (!read) {
        return core::err(read.error());
      }
      return std::optional<std::string>(std::move(read).value());
    }
    if (call.has(2)) {
      auto url = pet_assets::validate_certificate_portrait_url(call.text(2), options_.storage_host);
      if (!url) {
        return core::err(url.error());
      }
      // The download takes the validator's result, not the raw argument.
      auto body = pet_assets::download_certificate_portrait(*options_.policy, *url);
      if (!body) {
        return core::err(body.error());
      }
      return std::optional<std::string>(std::move(body).value());
    }
    return std::optional<std::string>();
  }

  CertificatePortraitCommandOptions options_;
  pet_assets::DownloadPolicy policy_;
};

} // namespace

core::Status bind_certificate_portrait_commands(Dispatcher& dispatcher,
                                                CertificatePortraitCommandOptions options) {
  // Copies of the handler share this one object, so it lives as long as any of them and
  // options_.policy keeps pointing at a live policy_.
  auto commands = std::make_shared<const CertificatePortraitCommands>(std::move(options));
  // The download holds the thread as long as its server takes: the transfer lane.
  return dispatcher.bind(
      "analyze_certificate_portrait", [commands](Call& call) { return commands->analyze(call); },
      Lane::transfer);
}

} // namespace zorlan::app::commands
