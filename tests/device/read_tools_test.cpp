/*
 * Checks the read-only file tools (list, stat, read, find and grep) and the glob matcher against
 * small trees built on disk. Most tests write files below the Documents folder, call a tool
 * through a ReadToolsTest helper and compare one flattened string holding paths, line numbers and
 * a truncation mark, or the failure text. Order is part of what is compared, so a change in how
 * folders are walked shows up in the list, find and grep tests alike. Limits are tried at their
 * edges, where a cut must be told apart from a complete answer.
 */
#include "device/glob.h"
#include "device/read_tools.h"
#include "device_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

// Argument records are written with their leading fields only; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using test::answer;
using test::failure;

// The entries' paths, relative to ~/Documents, joined with ",", then "|truncated" when set.
std::string listed(const json::Value& result, std::string_view list_key = "entries") {
  std::string out;
  for (const json::Value& entry : result.find(list_key)->as_array()) {
    if (!out.empty()) {
      out += ",";
    }
    std::string path = entry.find("path")->as_string();
    // Cuts a fixed 12 characters without checking them, so the entry must lie below ~/Documents; a
    // shorter path would make substr throw.
    out += path.substr(std::string("~/Documents/").size());
    // Matches carry a line number and listings do not, so a match reads "g/a.txt:1".
    if (const json::Value* line = entry.find("line")) {
      out += ":" + std::to_string(line->as_uint());
    }
  }
  if (result.find("truncated")->as_bool()) {
    out += "|truncated";
  }
  return out;
}

// The helpers run one tool confined to the Documents folder and turn success and failure alike
// into a string, so one comparison covers both outcomes.
class ReadToolsTest : public test::DeviceFixture {
protected:
  std::string list(FsListArgs args) {
    auto r = device_fs_list(args, documents());
    return r ? listed(answer(r)) : failure(r);
  }
  std::string find(FsFindArgs args) {
    auto r = device_fs_find(args, documents());
    return r ? listed(answer(r)) : failure(r);
  }
  std::string grep(FsGrepArgs args) {
    auto r = device_fs_grep(args, documents());
    return r ? listed(answer(r), "matches") : failure(r);
  }
  json::Value read(std::string path, std::uint64_t max_bytes = 1048576) {
    return answer(device_fs_read({std::move(path), max_bytes}, documents()));
  }
  std::string read_failure(std::string path, std::uint64_t max_bytes = 1048576) {
    return failure(device_fs_read({std::move(path), max_bytes}, documents()));
  }
};

TEST_F(ReadToolsTest, ListingsFollowTheWalkOrder) {
  write(docs() / "t" / "a.txt", "");
  write(docs() / "t" / "B.txt", "");
  write(docs() / "t" / ".env", "");
  write(docs() / "r" / "top.txt", "");
  write(docs() / "r" / "x" / "in-x.txt", "");
  write(docs() / "r" / "y" / "in-y.txt", "");
  write(docs() / "one" / "only.txt", "");
  // The link points back to a folder above it, so a walk that entered links would go round in
  // circles.
  fs::create_symlink(docs() / "r", docs() / "r" / "y" / "back");
  // A folder's own entries come first in byte order, where "." precedes "B" and "B" precedes "a".
  // The sub-folders follow in reverse, so the contents of y come before those of x. A limit equal
  // to the number of entries does not count as truncated.
  struct Case {
    const char* what;
    FsListArgs args;
    std::string expected;
  } cases[] = {
      {"bytes order, hidden left out", {"Documents/t"}, "t/B.txt,t/a.txt"},
      {"hidden first with showHidden", {"Documents/t", false, true}, "t/.env,t/B.txt,t/a.txt"},
      {"sub-folders in reverse name order, links not entered",
       {"Documents/r", true},
       "r/top.txt,r/x,r/y,r/y/back,r/y/in-y.txt,r/x/in-x.txt"},
      {"maxEntries 0", {"Documents/t", false, false, 0}, "|truncated"},
      {"maxEntries 1 of two", {"Documents/t", false, false, 1}, "t/B.txt|truncated"},
      {"maxEntries 1 of one", {"Documents/one", false, false, 1}, "one/only.txt"},
      {"a file is no folder",
       {"Documents/t/a.txt"},
       "not_a_dir: Documents/t/a.txt is not a directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list(c.args), c.expected) << c.what;
  }
  auto link = answer(device_fs_list({"Documents/r/y"}, documents()));
  // "back" sorts before "in-y.txt", so the link is the first entry; a listing gives its own type,
  // not that of its target.
  EXPECT_EQ(link.find("entries")->as_array()[0].find("type")->as_string(), "symlink");
}

TEST_F(ReadToolsTest, AnUnreadableFolderListsEmpty) {
  write(docs() / "locked" / "secret.txt", "");
  fs::permissions(docs() / "locked", fs::perms::none);
  // Permissions do not hold root back, so the empty listing can't be observed there. Access is
  // restored on both ways out, because a folder that can't be read can't be emptied by a later
  // clean-up.
  if (::geteuid() == 0) {
    fs::permissions(docs() / "locked", fs::perms::owner_all);
    GTEST_SKIP() << "root reads every folder; run as another user to see the empty listing";
  }
  EXPECT_EQ(list({"Documents/locked"}), "");
  fs::permissions(docs() / "locked", fs::perms::owner_all);
}

TEST_F(ReadToolsTest, StatDescribesWhatALinkPointsTo) {
  write(docs() / "real" / "f.txt", "12345");
  fs::create_symlink(docs() / "real", docs() / "alias");
  auto entry = answer(device_fs_stat({"Documents/alias"}, documents()));
  // The entry takes its name and path from the target, so nothing in it mentions "alias".
  EXPECT_EQ(entry.find("name")->as_string(), "real");
  EXPECT_EQ(entry.find("path")->as_string(), "~/Documents/real");
  EXPECT_EQ(entry.find("type")->as_string(), "dir");
  auto file = answer(device_fs_stat({"Documents/real/f.txt"}, documents()));
  EXPECT_EQ(file.find("size")->as_uint(), 5U);
  const std::string time = file.find("modifiedDateTime")->as_string();
  EXPECT_EQ(time.back(), 'Z');
  EXPECT_EQ(time[10], 'T');
}

TEST_F(ReadToolsTest, ReadTakesTextAndRefusesEverythingElse) {
  // These two files put the NUL byte at the last place of the first 8,192 bytes and at the first
  // place after them. Both must be refused, which shows that the check does not stop at that
  // boundary.
  std::string nul_at_8191(8192, 'a');
  nul_at_8191[8191] = '\0';
  std::string nul_at_8192(8193, 'a');
  nul_at_8192[8192] = '\0';
  write(docs() / "empty.txt", "");
  write(docs() / "one-line.txt", "line\n");
  write(docs() / "twenty.txt", "01234567890123456789");
  write(docs() / "doc.pdf", "%PDF-1.7 rest");
  write(docs() / "nul-8191.bin", nul_at_8191);
  write(docs() / "nul-8192.bin", nul_at_8192);
  write(docs() / "cut.txt", "ab\xC3\xA9");    // "abé": a cut after 3 bytes falls inside é
  write(docs() / "broken-end.txt", "ab\xC3"); // the same bytes at the true end
  write(docs() / "latin1.txt", "caf\xE9 ok");
  write(docs() / "bom.txt", "\xEF\xBB\xBFhi");
  fs::create_directories(docs() / "folder");

  struct Case {
    const char* path;
    std::uint64_t max_bytes;
    std::string content;
    // The size of the file on disk, not of the returned content: 20 for a read cut to 10 bytes,
    // and 5 for "hi" after a dropped byte order mark.
    std::uint64_t size;
    bool truncated;
    // Newlines in the returned content plus one, so "line\n" counts as 2; empty content counts as
    // 0.
    std::uint64_t lines;
  } cases[] = {
      {"Documents/empty.txt", 1048576, "", 0, false, 0},
      {"Documents/one-line.txt", 1048576, "line\n", 5, false, 2},
      {"Documents/twenty.txt", 10, "0123456789", 20, true, 1},
      {"Documents/twenty.txt", 0, "0", 20, true, 1},
      {"Documents/doc.pdf", 3, "%PD", 13, true, 1},
      {"Documents/cut.txt", 3, "ab", 4, true, 1},
      {"Documents/bom.txt", 1048576, "hi", 5, false, 1},
  };
  for (const Case& c : cases) {
    json::Value r = read(c.path, c.max_bytes);
    ASSERT_TRUE(r.is_object()) << c.path;
    EXPECT_EQ(r.find("content")->as_string(), c.content) << c.path;
    EXPECT_EQ(r.find("size")->as_uint(), c.size) << c.path;
    EXPECT_EQ(r.find("truncated")->as_bool(), c.truncated) << c.path;
    EXPECT_EQ(r.find("lines")->as_uint(), c.lines) << c.path;
  }
  // All that was read is tested, not only its head: text followed by NUL bytes is binary, unless
  // the read stopped before them.
  std::string text_then_zeros(8192, 'a');
  // The file is 8,192 bytes longer than the default limit of 1,048,576, so a default read runs
  // well into the zeros, while a limit of 8,192 ends just before them.
  text_then_zeros.append(std::size_t{1} << 20, '\0');
  write(docs() / "text-then-zeros.txt", text_then_zeros);
  EXPECT_EQ(read("Documents/text-then-zeros.txt", 8192).find("content")->as_string(),
            std::string(8192, 'a'));

  // An incomplete character at the true end of a file is refused, whereas the same bytes left by
  // the read limit, as in cut.txt above, are dropped.
  struct Refusal {
    const char* path;
    std::string expected;
  } refusals[] = {
      {"Documents/doc.pdf", "unsupported: Documents/doc.pdf is a PDF — use fs.ocr"},
      {"Documents/nul-8191.bin",
       "unsupported: Documents/nul-8191.bin looks binary — use fs.ocr for images/PDF or fs.upload"},
      {"Documents/nul-8192.bin",
       "unsupported: Documents/nul-8192.bin looks binary — use fs.ocr for images/PDF or fs.upload"},
      {"Documents/text-then-zeros.txt",
       "unsupported: Documents/text-then-zeros.txt looks binary — use fs.ocr for images/PDF or "
       "fs.upload"},
      {"Documents/broken-end.txt", "unsupported: Documents/broken-end.txt is not UTF-8 text"},
      {"Documents/latin1.txt", "unsupported: Documents/latin1.txt is not UTF-8 text"},
      {"Documents/folder", "not_a_file: Documents/folder is not a regular file"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(read_failure(r.path), r.expected) << r.path;
  }
}

TEST(GlobMatches, WholeNamesByteByByte) {
  // A "?" stands for one byte, so the two-byte é needs two of them. Letter case is ignored, but ß
  // does not fold to SS. For "abcabd" and "*ab?" the first "ab" leaves text over, so the star has
  // to be tried again further on.
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"notes.txt", "*.TXT", true}, {"\xC3\xA9", "?", false}, {"\xC3\xA9", "??", true},
      {"ba", "a*", false},          {"", "", true},           {"a", "", false},
      {"anything", "**", true},     {"", "**", true},         {"abcabd", "*ab?", true},
      {"a.b.c", "*.*.*", true},     {"abc", "a?c?", false},   {"Straße", "STRASSE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_matches(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

TEST_F(ReadToolsTest, FindDescendsEveryVisibleFolder) {
  write(docs() / "f" / "readme.md", "");
  write(docs() / "f" / "notes.md" / "inner.md", "");
  write(docs() / "f" / ".hidden" / "secret.md", "");
  write(docs() / "f" / "plain.txt", "");
  // notes.md is a folder: it is entered but not reported unless the fourth argument asks for
  // folders.
  EXPECT_EQ(find({"Documents/f", "*.md"}), "f/readme.md,f/notes.md/inner.md");
  EXPECT_EQ(find({"Documents/f", "*.md", 200, true}), "f/notes.md,f/readme.md,f/notes.md/inner.md");
  // A limit of 0 acts as 1 here, unlike the listing, where maxEntries 0 returns no entries.
  EXPECT_EQ(find({"Documents/f", "*.md", 0}), "f/readme.md|truncated");
  EXPECT_EQ(find({"Documents/f", ""}), "");
  EXPECT_EQ(find({"Documents/f/plain.txt", "*"}),
            "not_a_dir: Documents/f/plain.txt is not a directory");
}

TEST_F(ReadToolsTest, GrepFindsLinesAsTheyAre) {
  // The match starts at byte 500, beyond the 400 bytes of a line that are returned, so the
  // reported text does not contain it.
  std::string long_line(1000, 'x');
  long_line.replace(500, 6, "needle");
  // One byte over the limit: a walk passes over this file, but a search that names it directly
  // finds the match.
  std::string big(kGrepFileLimit + 1, 'b');
  big.replace(0, 6, "needle");
  write(docs() / "g" / "a.txt", "Hello there\r\nsecond hello\nno\n");
  write(docs() / "g" / "long.txt", long_line + "\n");
  write(docs() / "g" / "big.txt", big);
  write(docs() / "g" / ".hidden.txt", "needle\n");
  // The length is given because a string built from the literal alone would end at the NUL byte.
  write(docs() / "g" / "bin.dat", std::string("needle\0", 7));
  write(docs() / "g" / "spaces.txt", "a  b\nab\n");
  write(outside() / "linked.txt", "needle\n");
  fs::create_symlink(outside() / "linked.txt", docs() / "g" / "link.txt");

  EXPECT_EQ(grep({"Documents/g", "hELLO", std::nullopt, 200, true}), "g/a.txt:1,g/a.txt:2");
  EXPECT_EQ(grep({"Documents/g", "hELLO"}), "");
  EXPECT_EQ(grep({"Documents/g", "needle"}), "g/long.txt:1");
  EXPECT_EQ(grep({"Documents/g", "needle", "*.md"}), "");
  EXPECT_EQ(grep({"Documents/g/big.txt", "needle"}), "g/big.txt:1");
  EXPECT_EQ(grep({"Documents/g", "  "}), "g/spaces.txt:1");
  EXPECT_EQ(grep({"Documents/g", "e", std::nullopt, 1}), "g/a.txt:1|truncated");
  EXPECT_EQ(grep({"Documents/g", ""}), "invalid_args: pattern is empty");

  auto cut = answer(device_fs_grep({"Documents/g/long.txt", "needle"}, documents()));
  EXPECT_EQ(cut.find("matches")->as_array()[0].find("text")->as_string(), long_line.substr(0, 400));
  auto own_case =
      answer(device_fs_grep({"Documents/g/a.txt", "HELLO", std::nullopt, 200, true}, documents()));
  // Ignoring case affects the comparison alone: the text keeps its capitals and loses the carriage
  // return.
  EXPECT_EQ(own_case.find("matches")->as_array()[0].find("text")->as_string(), "Hello there");
}

// A file named directly is searched whatever its size, but no line of it is kept whole: a line
// longer than kGrepLineBytes is searched in its head, and the lines after it keep their numbers.
TEST_F(ReadToolsTest, GrepKeepsNoOverlongLineWhole) {
  std::string head_match(3 * kGrepLineBytes, 'a');
  head_match.replace(10, 6, "needle");
  write(docs() / "head.txt", head_match + "\nneedle again\n");
  std::string late_match(kGrepLineBytes + 10, 'a');
  write(docs() / "late.txt", late_match + "needle\nx\nneedle\n");
  // No newline ends this line, so its head must also be searched when the file simply runs out.
  write(docs() / "unterminated.txt", std::string(2 * kGrepLineBytes, 'b') + "needle");
  EXPECT_EQ(grep({"Documents/head.txt", "needle"}), "head.txt:1,head.txt:2");
  EXPECT_EQ(grep({"Documents/late.txt", "needle"}), "late.txt:3");
  EXPECT_EQ(grep({"Documents/unterminated.txt", "needle"}), "");
  EXPECT_EQ(grep({"Documents/unterminated.txt", "bbb"}), "unterminated.txt:1");
}

TEST_F(ReadToolsTest, WalksLeaveTheApplicationsOwnFoldersOut) {
  write(app_config() / "device-access.json", "{}");
  write(home() / ".config" / "other" / "keep.txt", "");
  auto listing = answer(device_fs_list({"~/.config", true, true}, confinement({home()})));
  // Collected by hand because listed() assumes paths below ~/Documents. Hidden entries and
  // sub-folders are both asked for, so neither setting explains the missing folder.
  std::string paths;
  for (const json::Value& entry : listing.find("entries")->as_array()) {
    paths += entry.find("path")->as_string() + ",";
  }
  EXPECT_EQ(paths, "~/.config/other,~/.config/other/keep.txt,");
}

} // namespace
} // namespace zorlan::device
