#pragma once

// The desktop's idle time as the test sets it; negative means the desktop cannot tell.

#include "platform/input_idle.h"

namespace zorlan::test {

class FakeInputIdle final : public platform::InputIdle {
public:
  double seconds = -1.0;
  double seconds_since_last_input() override { return seconds; }
};

} // namespace zorlan::test
