#include "diagnostics/crash_frames.h"

#include <gtest/gtest.h>

namespace zorlan::diagnostics {
namespace {

TEST(CrashFrames, ReadsOnlyTheHandlersFrameForm) {
  struct Case {
    const char* line;
    std::optional<ModuleFrame> frame;
  };
  const Case cases[] = {
      {"0   corvelle   +0x1a2b 0123abcd", ModuleFrame{0, "corvelle", 0x1a2b, "0123abcd"}},
      {"12 libc.so.6 +0x29d90", ModuleFrame{12, "libc.so.6", 0x29d90, ""}},
      {"0 corvelle 0x1a2b 0123abcd", std::nullopt},        // an address, not an offset
      {"0 corvelle +0x 0123abcd", std::nullopt},           // no digits
      {"0 corvelle +0x1g 0123abcd", std::nullopt},         // not hex
      {"0 corvelle +0x1a2b 0123ABCD", std::nullopt},       // the handler writes lower case
      {"0 corvelle +0x1a2b 0123abcd extra", std::nullopt}, // something after the build id
      {"x corvelle +0x1a2b", std::nullopt},
      {"0 ???   0x00007f0000001000", std::nullopt},
      {"0", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto frame = parse_module_frame(c.line);
    ASSERT_EQ(frame.has_value(), c.frame.has_value()) << c.line;
    if (frame) {
      EXPECT_EQ(frame->index, c.frame->index) << c.line;
      EXPECT_EQ(frame->module, c.frame->module) << c.line;
      EXPECT_EQ(frame->offset, c.frame->offset) << c.line;
      EXPECT_EQ(frame->build_id, c.frame->build_id) << c.line;
    }
  }
}

TEST(CrashFrames, AModuleNotLoadedHereKeepsItsOffset) {
  // Another build's id: no module of this process has it, so nothing is named.
  const ModuleFrame frame{3, "corvelle", 0x1a2b, "00112233445566778899aabbccddeeff00112233"};
  EXPECT_FALSE(frame_function(frame).has_value());
  EXPECT_EQ(describe_frame(frame, std::nullopt), "3 corvelle +0x1a2b 0011223344556677");
}

} // namespace
} // namespace zorlan::diagnostics
