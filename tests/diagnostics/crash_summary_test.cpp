/*
 * Checks how a folder of crash reports becomes one short summary: which files qualify, which one
 * is read, and what is taken from its text. The fixture writes reports into a temporary folder and
 * gives each a chosen modification time, because age decides both whether a file counts and which
 * is the newest. summary() then runs the whole path from folder to values, while
 * crash_report_candidates and crash_report_id are also called alone. Writing the same name again
 * replaces the report, which keeps one candidate per case in the loops.
 */
#include "diagnostics/crash_summary.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace zorlan::diagnostics {
namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using Text = std::optional<std::string>;

// Has to match twice: at the start of the file's name and in the report's own header.
constexpr std::string_view kProduct = "Corvelle";
// The half second is part of the time that files are stamped with, and the report id hashes its
// milliseconds.
const SystemTime kNow{seconds(1'700'000'000) + nanoseconds(500'000'000)};

// One line of header, then the body. The crashed thread is the one marked "triggered", the second
// here, and its first frame has no symbol, so pet_render from the next frame is the expected
// answer.
const std::string kIpsReport = R"({"app_name":"Corvelle","app_version":"3.1.0","bug_type":"309"}
{
  "procName" : "Corvelle",
  "exception" : {"codes":"0x1","type":"EXC_BAD_ACCESS","signal":"SIGSEGV"},
  "termination" : {"namespace":"SIGNAL","indicator":"Segmentation fault: 11"},
  "threads" : [{"id":1},{"triggered":true,"frames":[{"imageIndex":0},{"symbol":"pet_render"}]}]
})";

// Thread 0 comes first but did not crash, so its frame must not be taken. In the crashed thread
// frame 0 carries a path and is passed over, which leaves frame 1. The tab and the repeated blanks
// are there to be collapsed.
const std::string kCrashReport = "Process:            Corvelle [4242]\n"
                                 "Version:            3.1.0  (310)\n"
                                 "Exception Type:     EXC_CRASH\t (SIGABRT)\n"
                                 "Termination Reason: Namespace SIGNAL,  Code 6\n"
                                 "\n"
                                 "Thread 0:\n"
                                 "0   libsystem   0x0001   not_this\n"
                                 "Thread 3 Crashed:\n"
                                 "0   corvelle   /opt/corvelle/lib.so   0x0002\n"
                                 "1   corvelle   0x0003      pet_tick\n"
                                 "2   corvelle   0x0004      later\n";

// Sets the modification time to the nanosecond. It returns void because ASSERT_EQ leaves the
// function with a plain return.
void set_modified(const fs::path& path, SystemTime when) {
  const auto since = when.time_since_epoch();
  // floor rounds towards the past, so the remainder is between 0 and 999,999,999 ns even for a
  // time before the epoch, as utimensat requires.
  const auto whole = std::chrono::floor<seconds>(since);
  // The first entry is the access time, which UTIME_OMIT leaves as it is.
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(whole.count()), static_cast<long>(nanoseconds(since - whole).count())}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class CrashSummary : public ::testing::Test {
protected:
  // Writing the text sets the modification time to the present, so the wanted time has to be
  // stamped afterwards.
  fs::path report(std::string_view name, std::string_view text, SystemTime modified = kNow) {
    const fs::path path = dir_ / name;
    test::write_text(path, text);
    set_modified(path, modified);
    return path;
  }
  std::optional<DesktopCrashSummary> summary(SystemTime now = kNow) {
    return recent_desktop_crash_summary(dir_.path(), kProduct, now);
  }
  // The summary as its JSON text, for a test that compares the whole answer at once.
  std::string answer() { return crash_summary_json(summary()); }

  test::TempDir dir_;
};

TEST_F(CrashSummary, IpsReportGivesEachValueCombined) {
  report("Corvelle-2026-01-02-030405.ips", kIpsReport);
  const auto s = summary();
  ASSERT_TRUE(s.has_value());
  // The version comes from the header line; type and signal are joined as "type (signal)",
  // namespace and indicator as "namespace: indicator".
  EXPECT_EQ(s->crashed_app_version, "3.1.0");
  EXPECT_EQ(s->exception_type, "EXC_BAD_ACCESS (SIGSEGV)");
  EXPECT_EQ(s->termination_reason, "SIGNAL: Segmentation fault: 11");
  EXPECT_EQ(s->crashed_thread_frame, "pet_render");
  EXPECT_EQ(s->report_format, "ips");
  EXPECT_EQ(s->report_id, crash_report_id("Corvelle-2026-01-02-030405.ips", kNow));
}

TEST_F(CrashSummary, CrashReportGivesTrimmedCollapsedValuesAndSkipsAFrameWithAPath) {
  // The expected JSON has its keys in alphabetical order. Two of its pieces use the raw-string
  // delimiter x because they contain a parenthesis followed by a quote, which would otherwise end
  // the literal.
  report("Corvelle_x.crash", kCrashReport);
  EXPECT_EQ(answer(), R"x({"crashedAppVersion":"3.1.0 (310)",)x"
                      R"("crashedThreadFrame":"1 corvelle 0x0003 pet_tick",)"
                      R"x("exceptionType":"EXC_CRASH (SIGABRT)","reportFormat":"crash",)x"
                      R"("reportId":")" +
                          *crash_report_id("Corvelle_x.crash", kNow) +
                          R"(","terminationReason":"Namespace SIGNAL, Code 6"})");
}

TEST_F(CrashSummary, IpsObjectsGiveTheirValuesAcrossLines) {
  struct Case {
    const char* name;
    std::string body;
    Text exception_type;
    Text termination_reason;
  };
  // The product and version stand on a line of their own, so the cases below need to give only the
  // body.
  const std::string header = R"({"app_name":"Corvelle","app_version":"1.0"})"
                             "\n";
  const Case cases[] = {
      {"exception with signal", R"("exception":{"type":"EXC_BAD_ACCESS","signal":"SIGSEGV"},)",
       "EXC_BAD_ACCESS (SIGSEGV)", std::nullopt},
      {"termination with indicator",
       R"("termination":{"namespace":"SIGNAL","indicator":"Abort trap: 6"},)", std::nullopt,
       "SIGNAL: Abort trap: 6"},
      {"namespace only", R"("termination":{"namespace":"SIGNAL","code":6},)", std::nullopt,
       "SIGNAL"},
      {"a signal without a type is dropped", R"("exception":{"signal":"SIGSEGV"},)", std::nullopt,
       std::nullopt},
      {"pretty-printed, closed by a comma brace",
       "\"exception\" : {\n  \"codes\" : \"0x1\",\n  \"type\" : \"EXC_BAD_ACCESS\",\n"
       "  \"signal\" : \"SIGSEGV\"\n},\n\"termination\" : {\n  \"namespace\" : \"SIGNAL\",\n"
       "  \"indicator\" : \"Trace/BPT trap: 5\"\n}",
       "EXC_BAD_ACCESS (SIGSEGV)", "SIGNAL"},
      {"a type after the closing brace is not the exception's",
       "\"exception\" : {\n  \"codes\" : \"0x1\"\n}\n\"type\" : \"NOT_IT\"\n\"termination\" : "
       "{\"namespace\":\"SIGNAL\"}",
       std::nullopt, "SIGNAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    report("Corvelle-a.ips", header + c.body);
    const auto s = summary();
    // A version alone makes no summary: with neither an exception type nor a termination reason
    // the answer is empty.
    if (!c.exception_type && !c.termination_reason) {
      EXPECT_FALSE(s.has_value());
      continue;
    }
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->exception_type, c.exception_type);
    EXPECT_EQ(s->termination_reason, c.termination_reason);
  }
}

TEST_F(CrashSummary, ThreadFramesAreCleaned) {
  struct Case {
    const char* name;
    std::string frame_line;
    Text frame;
  };
  // The first line is "0 " and 198 letters, 200 characters in all; cut to 180 it keeps 178
  // letters. A frame with a path is dropped whole rather than shortened, and the summary then
  // stands without a frame.
  const Case cases[] = {
      {"200 characters cut to 180", "0 " + std::string(198, 'f'), "0 " + std::string(178, 'f')},
      {"tabs and double spaces", "0\tcorvelle  0x1\t\tmain", "0 corvelle 0x1 main"},
      {"a path, and no other frame", "0   corvelle   /usr/bin/corvelle", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    report("Corvelle-a.crash",
           "Process: Corvelle [1]\nException Type: SIGSEGV\nThread 1 Crashed:\n" + c.frame_line);
    const auto s = summary();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->crashed_thread_frame, c.frame);
  }
}

// Each text lacks one thing that a summary needs. The product must match as a whole name, so
// Corvellex fails, and a Process line needs its pid in brackets. The byte 0xFF cannot occur in
// UTF-8, and it spoils the report although the exception line before it is good.
TEST_F(CrashSummary, AnswersNullWithoutProductHeaderOrCrash) {
  const std::pair<const char*, std::string> cases[] = {
      {"another product", "Process: Other [1]\nException Type: SIGSEGV\n"},
      {"the product without its pid", "Process: Corvelle\nException Type: SIGSEGV\n"},
      {"another app_name", R"({"app_name":"Corvellex"})"
                           "\n"
                           R"("exception":{"type":"EXC_BAD_ACCESS"})"},
      {"no exception and no reason", "Process: Corvelle [1]\nVersion: 1.0\n"},
      {"not UTF-8", "Process: Corvelle [1]\nException Type: SIGSEGV\n\xFF\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    report("Corvelle-a.crash", text);
    EXPECT_FALSE(summary().has_value());
  }
}

TEST_F(CrashSummary, CandidatesByNameKindAndSize) {
  struct Case {
    const char* name;
    std::string file;
    std::size_t size;
    bool qualifies;
  };
  // The name needs the product, then a hyphen or underscore, and the extension ips or crash. Sizes
  // from 1 byte up to 5 MiB (5 × 1,048,576 = 5,242,880) qualify, both ends included.
  const Case cases[] = {
      {"hyphen, ips", "Corvelle-1.ips", 10, true},
      {"underscore, crash", "Corvelle_1.crash", 10, true},
      {"a space", "Corvelle 1.crash", 10, false},
      {"another extension", "Corvelle-1.log", 10, false},
      {"another product", "Corvellex-1.crash", 10, false},
      {"size 0", "Corvelle-1.crash", 0, false},
      {"size 1", "Corvelle-1.crash", 1, true},
      {"size 5,242,880", "Corvelle-1.crash", 5'242'880, true},
      {"size 5,242,881", "Corvelle-1.crash", 5'242'881, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filler is enough, since candidates are chosen without a look at their text.
    const fs::path path = report(c.file, std::string(c.size, 'x'));
    EXPECT_EQ(crash_report_candidates(dir_.path(), kProduct, kNow).size(), c.qualifies ? 1u : 0u);
    // Removed so that the next case counts its own file alone.
    fs::remove(path);
  }
}

TEST_F(CrashSummary, ASymbolicLinkWithAQualifyingNameIsNoCandidate) {
  // The target's own name does not qualify, so a candidate could come only from the link.
  const fs::path target = report("elsewhere.txt", "Process: Corvelle [1]\nException Type: X\n");
  fs::create_symlink(target, dir_ / "Corvelle-1.crash");
  EXPECT_TRUE(crash_report_candidates(dir_.path(), kProduct, kNow).empty());
}

TEST_F(CrashSummary, AgeWindowHoldsToTheNanosecond) {
  struct Case {
    const char* name;
    SystemTime modified;
    bool qualifies;
  };
  // 604,800 s are 7 × 86,400. Both ends of the window are included, and up to 300 s in the future
  // are accepted, so a clock that is slightly off does not hide a report.
  const Case cases[] = {
      {"exactly 7 days old", kNow - seconds(604'800), true},
      {"1 ns older", kNow - seconds(604'800) - nanoseconds(1), false},
      {"exactly 300 s ahead", kNow + seconds(300), true},
      {"1 ns further ahead", kNow + seconds(300) + nanoseconds(1), false},
      {"301 s ahead", kNow + seconds(301), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    report("Corvelle-1.crash", "x", c.modified);
    EXPECT_EQ(crash_report_candidates(dir_.path(), kProduct, kNow).size(), c.qualifies ? 1u : 0u);
  }
}

// A folder that does not exist counts as having no reports, and an absent summary is written as
// the JSON word null.
TEST_F(CrashSummary, AMissingFolderAnswersNull) {
  EXPECT_FALSE(recent_desktop_crash_summary(dir_ / "missing", kProduct, kNow).has_value());
  EXPECT_EQ(crash_summary_json(std::nullopt), "null");
}

TEST_F(CrashSummary, OnlyTheNewestCandidateIsRead) {
  report("Corvelle-old.crash", "Process: Corvelle [1]\nException Type: OLD\n", kNow - seconds(60));
  // 59.999999999 s old against 60 s: one nanosecond decides which report is newer.
  report("Corvelle-new.crash", "Process: Corvelle [2]\nException Type: NEW\n",
         kNow - seconds(59) - nanoseconds(999'999'999));
  ASSERT_TRUE(summary().has_value());
  EXPECT_EQ(summary()->exception_type, "NEW");

  // The newest yields nothing: the older one is not tried.
  report("Corvelle-newest.crash", "Process: Corvelle [3]\nVersion: 1\n", kNow);
  EXPECT_FALSE(summary().has_value());
}

TEST_F(CrashSummary, ReadsOnlyTheFirst64KiB) {
  const std::string head = "Process: Corvelle [1]\nException Type: SIGSEGV\n";
  const std::string euro = "\xE2\x82\xAC";
  // Fills the file so that byte 65,536 falls inside a three-byte character.
  auto cut_inside_character = [&](const std::string& before) {
    // Padding up to 65,535 bytes puts the first byte of the euro sign at the end of the 65,536
    // that are read, with its other two beyond them.
    std::string text = before;
    text += std::string(65'535 - text.size(), 'a') + euro + "\n";
    return text;
  };
  // This head has no thread frame, so the reader still looks for one when it comes to the cut
  // character.
  report("Corvelle-a.crash", cut_inside_character(head));
  EXPECT_FALSE(summary().has_value()) << "a character cut by the limit is not UTF-8";

  // The summary complete before the cut stops the reading first.
  report("Corvelle-a.crash", cut_inside_character(head + "Thread 0 Crashed:\n0 main\n"));
  ASSERT_TRUE(summary().has_value());
  EXPECT_EQ(summary()->crashed_thread_frame, "0 main");

  // A header past the limit is never seen.
  report("Corvelle-a.crash",
         "Exception Type: SIGSEGV\n" + std::string(70'000, ' ') + "\nProcess: Corvelle [1]\n");
  // The header starts after more than 70,000 bytes, so the part that is read names no product, and
  // the exception line before it does not count.
  EXPECT_FALSE(summary().has_value());
}

// The time is 123.456789 ms past the second and enters the id as 123. Adding 0.5 ms gives
// 123.956789, still 123, while a full millisecond makes it 124.
TEST(CrashReportId, HashesTheNameAndTheWholeMilliseconds) {
  const SystemTime modified{seconds(1'700'000'000) + nanoseconds(123'456'789)};
  EXPECT_EQ(crash_report_id("Corvelle-x.ips", modified), "5ed151be301f64a4");
  // Whole milliseconds: a change below one keeps the id, a touch that moves it changes it.
  EXPECT_EQ(crash_report_id("Corvelle-x.ips", modified + nanoseconds(500'000)), "5ed151be301f64a4");
  EXPECT_NE(crash_report_id("Corvelle-x.ips", modified + std::chrono::milliseconds(1)),
            "5ed151be301f64a4");
  // A time before the epoch has no id, even one nanosecond before.
  EXPECT_FALSE(crash_report_id("Corvelle-x.ips", SystemTime{-nanoseconds(1)}).has_value());
}

} // namespace
} // namespace zorlan::diagnostics
