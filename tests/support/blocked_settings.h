#pragma once

#include "support/app_fixture.h"

#include <filesystem>

namespace zorlan::test {

// A folder where the file should be makes every write of the settings fail, even for root.
inline void block_settings_writes(const AppFixture& f) {
  std::filesystem::create_directories(f.settings_file() / "in-the-way");
}

} // namespace zorlan::test
