#pragma once

#include "platform/opener.h"

namespace zorlan::shell {

// Opens links with the desktop's default handler (xdg-open on Linux).
class QtOpener final : public platform::Opener {
public:
  core::Status open_url(std::string_view url) override;
};

} // namespace zorlan::shell
