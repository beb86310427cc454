#pragma once

// The system programs the device tools start, by what they are for. The paths are the ones the
// assistant's tools were written against; on Linux most of them are absent, and a call that
// reaches one answers "… not available on this device". Tests swap in programs of their own.

#include <string>

namespace zorlan::device {

struct ProgramTable {
  std::string bash = "/bin/bash";
  std::string osascript = "/usr/bin/osascript";
  std::string sdef = "/usr/bin/sdef";
  std::string screencapture = "/usr/sbin/screencapture";
  std::string sips = "/usr/bin/sips";
};

} // namespace zorlan::device
