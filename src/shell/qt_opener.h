#pragma once

#include "platform/opener.h"

#include <chrono>

namespace zorlan::shell {

// Opens links with the desktop's default handler (xdg-open on Linux).
class QtOpener final : public platform::Opener {
public:
  // How long a file's opening is listened to for the desktop's verdict.
  static constexpr std::chrono::milliseconds kFileVerdictWait{3000};

  core::Status open_url(std::string_view url) override;
  // Through xdg-open, whose verdict tells a desktop without an application for the file.
  core::Status open_file(std::string_view url) override;
};

} // namespace zorlan::shell
