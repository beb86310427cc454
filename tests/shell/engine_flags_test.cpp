#include "shell/engine_flags.h"

#include <gtest/gtest.h>

namespace zorlan::shell {
namespace {

TEST(EngineFlags, AppendsProcessPerSiteUnlessTheUserChoseTheProcessModel) {
  struct Case {
    std::optional<std::string> user;
    std::string expected;
  };
  const Case cases[] = {
      // Nothing of the user's: ours alone.
      {std::nullopt, "--process-per-site"},
      {"", "--process-per-site"},
      {" \t", "--process-per-site"},
      // The user's switches are kept, byte for byte, ahead of ours.
      {"--disable-gpu", "--disable-gpu --process-per-site"},
      {"--disable-gpu --enable-logging=stderr ", "--disable-gpu --enable-logging=stderr "
                                                 "--process-per-site"},
      {"--js-flags=--process-per-site", "--js-flags=--process-per-site --process-per-site"},
      {"--process-per-site-instance", "--process-per-site-instance --process-per-site"},
      {"--renderer-process-limits=2", "--renderer-process-limits=2 --process-per-site"},
      // The user already decided how renderers are shared out: left alone.
      {"--process-per-site", "--process-per-site"},
      {"--disable-gpu --process-per-site", "--disable-gpu --process-per-site"},
      {"--single-process --disable-gpu", "--single-process --disable-gpu"},
      {"--renderer-process-limit=2", "--renderer-process-limit=2"},
      {"--disable-gpu\t-renderer-process-limit=1", "--disable-gpu\t-renderer-process-limit=1"},
      {"-single-process", "-single-process"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_flags_with_process_per_site(c.user), c.expected)
        << (c.user ? "\"" + *c.user + "\"" : std::string("unset"));
  }
}

} // namespace
} // namespace zorlan::shell
