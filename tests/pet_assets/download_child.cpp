// A download in a process of its own, for tests that kill it half-way:
//   download_child <origin> <url> <folder> <slot>
// streams <url> into <folder> as the cache does and moves it to "<folder>/<slot>.png"; exits 0
// when the file is in place, 1 otherwise.

#include "pet_assets/asset_download.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: download_child <origin> <url> <folder> <slot>\n", stderr);
    return 2;
  }
  zorlan::pet_assets::DownloadPolicy policy;
  policy.loopback_origins = {argv[1]};
  const std::filesystem::path folder = argv[3];
  const std::string slot = argv[4];
  auto downloaded = zorlan::pet_assets::download_to_folder(policy, argv[2], folder, slot);
  if (!downloaded) {
    std::fprintf(stderr, "download failed: %s\n", downloaded.error().detail.c_str());
    return 1;
  }
  return downloaded->file.move_to(folder / (slot + ".png")).ok() ? 0 : 1;
}
