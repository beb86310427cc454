// libFuzzer target: the reminder state file reader must answer a state or an error for any
// bytes, never crash, and read its own output back to the same state.

#include "reminders/reminder_json_read.h"
#include "reminders/reminder_json_write.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto state = zorlan::reminders::read_state_file_text(text);
  if (!state) {
    return 0;
  }
  const std::string written = zorlan::reminders::state_file_text(*state);
  auto again = zorlan::reminders::read_state_file_text(written);
  if (!again || zorlan::reminders::state_file_text(*again) != written) {
    std::abort();
  }
  return 0;
}
