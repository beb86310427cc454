/*
 * Both answers rest on updates::running_executable(); an empty path from it selects each
 * function's own fallback.
 */
#include "shell/executable_paths.h"

#include "updates/update_install_linux.h"

#include <QCoreApplication>

namespace zorlan::shell {

QString started_executable_path() {
  const std::filesystem::path self = updates::running_executable();
  return self.empty() ? QCoreApplication::applicationFilePath()
                      : QString::fromStdString(self.string());
}

std::filesystem::path executable_folder() {
  const std::filesystem::path self = updates::running_executable();
  return self.empty() ? std::filesystem::current_path() : self.parent_path();
}

} // namespace zorlan::shell
