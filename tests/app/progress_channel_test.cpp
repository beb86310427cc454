/*
 * Checks that a progress channel numbers its messages from 0 and falls silent once it has ended.
 */
#include "app/commands/progress_channel.h"

#include <gtest/gtest.h>

namespace zorlan::app::commands {
namespace {

// The end repeats the last index, 1 after two messages, instead of taking 2. An empty message
// marks it.
TEST(ProgressChannel, NumbersMessagesAndEndsWithTheLastIndexOnce) {
  std::vector<std::string> seen;
  ProgressChannel channel([&](std::uint64_t index, std::optional<std::string> message) {
    seen.push_back(std::to_string(index) + (message ? ":" + *message : ":end"));
  });
  channel.send("{\"downloaded\":10}");
  channel.send("{\"downloaded\":20}");
  channel.end();
  channel.send("{\"late\":true}");
  channel.end();
  EXPECT_EQ(seen, (std::vector<std::string>{"0:{\"downloaded\":10}", "1:{\"downloaded\":20}",
                                            "1:end"}));
}

} // namespace
} // namespace zorlan::app::commands
