// Keys one green-screen clip with the application's own keying: the end-to-end tests make the
// pet's keyed video with it, so the page plays exactly what the application publishes.
#include "pet_assets/keying/green_screen_key.h"

#include <iostream>
#include <optional>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: key_video <green-screen mp4> <keyed output>\n";
    return 2;
  }
  namespace video_key = zorlan::pet_assets::video_key;
  std::optional<video_key::FfmpegFailureDiagnostic> diagnostic;
  const auto keyed = video_key::key_green_screen_with_diagnostics(argv[1], argv[2], diagnostic);
  if (!keyed) {
    std::cerr << keyed.error() << '\n';
    return 1;
  }
  return 0;
}
