#pragma once

// Binds analyze_certificate_portrait: a companion's portrait, packaged or from the storage
// service, measured into the zoom and shift that frame it on the certificate.

#include "core/result.h"
#include "pet_assets/download_policy.h"

#include <filesystem>
#include <functional>
#include <string>

namespace zorlan::app::commands {

class Dispatcher;

struct CertificatePortraitCommandOptions {
  // The folder of packaged resources; empty: "resources" beside the running executable, where
  // the shell serves them from.
  std::function<core::Result<std::filesystem::path>()> resources_dir;
  // The only host a portrait URL may name; empty: config::kPortraitStorageHost.
  std::string storage_host;
  // The fetch's bounds; null: certificate_portrait_policy(storage host).
  const pet_assets::DownloadPolicy* policy = nullptr;
};

core::Status bind_certificate_portrait_commands(Dispatcher& dispatcher,
                                                CertificatePortraitCommandOptions options = {});

} // namespace zorlan::app::commands
