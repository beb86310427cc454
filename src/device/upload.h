#pragma once

// fs.upload: one file from the granted folders, copied into the signed-in user's own area of
// the cloud file store, answered with the object's name, a download link and the SHA-256.

#include "core/clock.h"
#include "device/confinement.h"
#include "device/tool_args.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zorlan::device {

// Who uploads where; checked before anything is read.
struct UploadIdentity {
  std::string bucket;
  std::string uid;
  std::string id_token; // never logged and never kept
};

struct UploadOptions {
  std::string base_url; // the store's REST base, without a final "/"
  core::Clock* clock = nullptr;
  std::chrono::milliseconds timeout{600'000};
  // Runs between the size check and the read, so a test can change the file there.
  std::function<void(const std::filesystem::path&)> before_read;
};

// Blocks for the read and the whole request: run it on the blocking pool.
FsResult<std::string> device_fs_upload(const FsUploadArgs& args, const Confinement& confinement,
                                       const UploadIdentity& identity,
                                       const UploadOptions& options);

} // namespace zorlan::device
