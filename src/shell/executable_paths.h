#pragma once

// Where this process's executable lies, as the kernel names it.

#include <QString>
#include <filesystem>

namespace zorlan::shell {

// The executable's path, else the one Qt derives from the arguments.
QString started_executable_path();
// The executable's folder, else the working folder.
std::filesystem::path executable_folder();

} // namespace zorlan::shell
