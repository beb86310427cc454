#include "shell/engine_flags.h"

#include <gtest/gtest.h>

namespace zorlan::shell {
namespace {

TEST(EngineFlags, AppendsOursUnlessTheUsersAlreadySettleThem) {
  struct Case {
    std::optional<std::string> user;
    std::string expected;
  };
  const std::string ours = "--process-per-site --no-unsandboxed-zygote";
  const Case cases[] = {
      // Nothing of the user's: ours alone.
      {std::nullopt, ours},
      {"", ours},
      {" \t", ours},
      // The user's switches are kept, byte for byte, ahead of ours.
      {"--disable-gpu", "--disable-gpu " + ours},
      {"--disable-gpu --enable-logging=stderr ", "--disable-gpu --enable-logging=stderr " + ours},
      // Only whole switch names count, not values or longer names.
      {"--js-flags=--process-per-site", "--js-flags=--process-per-site " + ours},
      {"--process-per-site-instance", "--process-per-site-instance " + ours},
      {"--renderer-process-limits=2", "--renderer-process-limits=2 " + ours},
      // The user already decided how renderers are shared out.
      {"--process-per-site", "--process-per-site --no-unsandboxed-zygote"},
      {"--disable-gpu --process-per-site", "--disable-gpu --process-per-site "
                                           "--no-unsandboxed-zygote"},
      {"--renderer-process-limit=2", "--renderer-process-limit=2 --no-unsandboxed-zygote"},
      {"--disable-gpu\t-renderer-process-limit=1",
       "--disable-gpu\t-renderer-process-limit=1 --no-unsandboxed-zygote"},
      // ... or how helper processes start; one process settles both.
      {"--no-zygote", "--no-zygote --process-per-site"},
      {"-no-unsandboxed-zygote", "-no-unsandboxed-zygote --process-per-site"},
      {"--single-process --disable-gpu", "--single-process --disable-gpu"},
      {"-single-process", "-single-process"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_flags_for(c.user), c.expected)
        << (c.user ? "\"" + *c.user + "\"" : std::string("unset"));
  }
}

} // namespace
} // namespace zorlan::shell
