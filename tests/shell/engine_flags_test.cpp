#include "shell/engine_flags.h"

#include <gtest/gtest.h>

namespace zorlan::shell {
namespace {

TEST(EngineFlags, AppendsOursUnlessTheUsersAlreadySettleThem) {
  struct Case {
    std::optional<std::string> user;
    std::string expected;
  };
  const std::string ours = "--process-per-site --no-unsandboxed-zygote --js-flags=--lite-mode";
  const Case cases[] = {
      // Nothing of the user's: ours alone.
      {std::nullopt, ours},
      {"", ours},
      {" \t", ours},
      // The user's switches are kept, byte for byte, ahead of ours.
      {"--disable-gpu", "--disable-gpu " + ours},
      {"--disable-gpu --enable-logging=stderr ", "--disable-gpu --enable-logging=stderr " + ours},
      // Only whole switch names count, not values or longer names.
      {"--enable-features=process-per-site", "--enable-features=process-per-site " + ours},
      {"--process-per-site-instance", "--process-per-site-instance " + ours},
      {"--renderer-process-limits=2", "--renderer-process-limits=2 " + ours},
      // The user already decided how renderers are shared out.
      {"--process-per-site", "--process-per-site --no-unsandboxed-zygote --js-flags=--lite-mode"},
      {"--disable-gpu --process-per-site",
       "--disable-gpu --process-per-site --no-unsandboxed-zygote --js-flags=--lite-mode"},
      {"--renderer-process-limit=2",
       "--renderer-process-limit=2 --no-unsandboxed-zygote --js-flags=--lite-mode"},
      {"--disable-gpu\t-renderer-process-limit=1",
       "--disable-gpu\t-renderer-process-limit=1 --no-unsandboxed-zygote --js-flags=--lite-mode"},
      // ... or how helper processes start; one process settles both.
      {"--no-zygote", "--no-zygote --process-per-site --js-flags=--lite-mode"},
      {"-no-unsandboxed-zygote",
       "-no-unsandboxed-zygote --process-per-site --js-flags=--lite-mode"},
      {"--single-process --disable-gpu", "--single-process --disable-gpu --js-flags=--lite-mode"},
      // Their script-engine flags replace ours, whatever they hold.
      {"--js-flags=--max-old-space-size=64", "--js-flags=--max-old-space-size=64 "
                                             "--process-per-site --no-unsandboxed-zygote"},
      {"-single-process -js-flags=--no-opt", "-single-process -js-flags=--no-opt"},
  };
  for (const Case& c : cases) {
    // WebRTC's switch always ends the line (next test).
    EXPECT_EQ(engine_flags_for(c.user), c.expected + " " + std::string(kWebRtcOffSwitch))
        << (c.user ? "\"" + *c.user + "\"" : std::string("unset"));
  }
}

TEST(EngineFlags, WebRtcStaysOffWhateverTheUserGives) {
  // The engine takes the last value of a switch given twice: ours comes after theirs.
  for (const std::string user :
       {"--force-webrtc-ip-handling-policy=default", "-force-webrtc-ip-handling-policy=default "}) {
    const std::string flags = engine_flags_for(user);
    EXPECT_TRUE(flags.starts_with(user)) << flags;
    EXPECT_TRUE(flags.ends_with(" " + std::string(kWebRtcOffSwitch))) << flags;
  }
}

} // namespace
} // namespace zorlan::shell
