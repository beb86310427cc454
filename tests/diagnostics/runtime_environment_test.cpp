/*
 * Checks how details of the machine are gathered and written as JSON. One set of rules turns three
 * lines of text into version, model and memory; the Linux reader takes the same three values from
 * system files below a root folder, which lets the tests put their own files there. A value that
 * cannot be used becomes null without failing the whole. The last test follows the result into the
 * JSON, where nulls are kept as keys.
 */
#include "core/json.h"
#include "diagnostics/runtime_environment.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zorlan::diagnostics {
namespace {

namespace fs = std::filesystem;
using Text = std::optional<std::string>;
using Count = std::optional<std::uint64_t>;

// The third line is a count of bytes and the answer is whole MiB: 17179869184 / 1048576 = 16384.
// One byte short of a MiB would round down to 0, which is reported as null, and a number past 64
// bits is null as well. Lines are trimmed, and one bad line usually costs only its own value.
// Invalid UTF-8 is the exception: it empties all three, even when the other lines are sound.
TEST(RuntimeDetails, SharedRulesOverThreeLines) {
  struct Case {
    const char* name;
    std::string lines;
    Text os_version;
    Text device_model;
    Count memory_mb;
  };
  const Case cases[] = {
      {"three values", "14.5\nMacBookPro18,3\n17179869184\n", "14.5", "MacBookPro18,3", 16384},
      {"a plus sign", "14.5\nM\n+1048576", "14.5", "M", 1},
      {"less than one MiB", "14.5\nM\n1048575", "14.5", "M", std::nullopt},
      {"letters", "14.5\nM\n16 GB", "14.5", "M", std::nullopt},
      {"an empty third line", "14.5\nM\n", "14.5", "M", std::nullopt},
      {"two lines", "14.5\nM", "14.5", "M", std::nullopt},
      {"past 2^64 - 1", "1\nM\n18446744073709551616", "1", "M", std::nullopt},
      {"spaces and carriage returns", "  14.5 \r\n\tM1 \r\n 2097152\r\n", "14.5", "M1", 2},
      {"empty lines", "\n \n", std::nullopt, std::nullopt, std::nullopt},
      {"a model holding a slash", "1\nA/B\n1048576", "1", std::nullopt, 1},
      {"not UTF-8", "14.5\n\xFF\n1048576", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RuntimeDetails details = runtime_details_from_lines(c.lines);
    EXPECT_EQ(details.os_version, c.os_version);
    EXPECT_EQ(details.device_model, c.device_model);
    EXPECT_EQ(details.memory_mb, c.memory_mb);
  }
}

// A temporary folder takes the place of the system root, so the results do not depend on the
// machine that runs the tests.
class LinuxDetails : public ::testing::Test {
protected:
  // Makes the parent folders first, because writing a file does not create them.
  void file(const std::string& relative, std::string_view text) {
    fs::create_directories((root_ / relative).parent_path());
    test::write_text(root_ / relative, text);
  }
  test::TempDir root_;
};

// Quotes around the version are removed, and MemTotal is found by its name although it is not the
// first line.
TEST_F(LinuxDetails, ReadTheSystemFiles) {
  file("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n");
  file("sys/class/dmi/id/product_name", "ThinkPad X1 Carbon Gen 9\n");
  file("proc/meminfo", "MemFree:  1 kB\nMemTotal:       16303676 kB\n");
  const RuntimeDetails details = linux_runtime_details(root_.path());
  EXPECT_EQ(details.os_version, "12");
  EXPECT_EQ(details.device_model, "ThinkPad X1 Carbon Gen 9");
  // The remainder of 572 KiB is dropped, not rounded up.
  EXPECT_EQ(details.memory_mb, 15921u); // 16303676 KiB >> 10
}

// The three values stand alone: a missing product name leaves version and memory in place. A total
// of 0 kB counts as unknown, like text that is no number, and a version may be bare or in single
// quotes.
TEST_F(LinuxDetails, MissingOrUnusableFilesGiveNulls) {
  struct Case {
    const char* name;
    std::string os_release;   // empty: no file
    std::string product_name; // empty: no file
    std::string meminfo;      // empty: no file
    Text os_version;
    Text device_model;
    Count memory_mb;
  };
  const Case cases[] = {
      {"no files", "", "", "", std::nullopt, std::nullopt, std::nullopt},
      {"no DMI file", "VERSION_ID=13\n", "", "MemTotal: 1024 kB\n", "13", std::nullopt, 1},
      {"a product name holding a slash", "VERSION_ID='24.04'\n", "A/B\n", "MemTotal: 0 kB\n",
       "24.04", std::nullopt, std::nullopt},
      {"no VERSION_ID, a blank product", "ID=arch\n", " \n", "MemTotal: x kB\n", std::nullopt,
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder. Without clearing it, a file from an earlier case would still be
    // there for a case that expects none. The root itself goes too, so it is made again.
    fs::remove_all(root_.path());
    fs::create_directories(root_.path());
    if (!c.os_release.empty()) {
      file("etc/os-release", c.os_release);
    }
    if (!c.product_name.empty()) {
      file("sys/class/dmi/id/product_name", c.product_name);
    }
    if (!c.meminfo.empty()) {
      file("proc/meminfo", c.meminfo);
    }
    const RuntimeDetails details = linux_runtime_details(root_.path());
    EXPECT_EQ(details.os_version, c.os_version);
    EXPECT_EQ(details.device_model, c.device_model);
    EXPECT_EQ(details.memory_mb, c.memory_mb);
  }
}

// The empty root leaves version, model and memory null, and they must still appear in the text.
// Architecture and processor count come from the running machine, so the expected text is built
// from the answer itself.
TEST(RuntimeEnvironment, AnswersEveryKeyInOrderWithNullsKept) {
  test::TempDir empty;
  const auto environment = desktop_runtime_environment(empty.path());
  // Must stop the test when there is no count, because the lines below dereference it.
  ASSERT_TRUE(environment.logical_cpu_count.has_value());
  EXPECT_GE(*environment.logical_cpu_count, 1u);
  const std::string expected = R"({"architecture":")" + environment.architecture +
                               R"(","deviceModel":null,)" + R"("logicalCpuCount":)" +
                               std::to_string(*environment.logical_cpu_count) +
                               R"(,"memoryMb":null,"osName":"linux","osVersion":null})";
  EXPECT_EQ(runtime_environment_json(environment), expected);
#if defined(__x86_64__)
  // The name can be pinned only where the build target is known; elsewhere the test accepts what
  // was answered.
  EXPECT_EQ(environment.architecture, "x86_64");
#endif
}

} // namespace
} // namespace zorlan::diagnostics
