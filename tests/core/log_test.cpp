/*
 * Checks the text of the log's two calls through a capture: the area stands in square brackets
 * before the message, and an error's detail follows after a colon.
 */
#include "core/log.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::core {
namespace {

TEST(Log, WritesOneLinePerCallWithItsArea) {
  test::LogCapture capture;
  log_line("settings", "saved");
  log_error("atomic-write", "could not sync", "Input/output error (os error 5)");
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "[settings] saved",
                                 "[atomic-write] could not sync: Input/output error (os error 5)",
                             }));
}

} // namespace
} // namespace zorlan::core
