/*
 * Tests the tools that list, read, write and delete a file's extended attributes and its tags,
 * against a real file system. Most tests call a tool through a small helper with the fixture's
 * granted documents folder, then look at the attribute directly through the system calls, so a
 * wrong reply and a wrong change on disk are both caught. The last test covers only how the JSON
 * arguments are turned into records.
 */
#include "core/json_read.h"
#include "device/attributes.h"
#include "device/device_fixture.h"
#include "support/run_tool.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/xattr.h>

namespace zorlan::device {
namespace {

namespace json = core::json;

// A temporary home on the disk, skipped where its file system keeps no user attributes.
class AttributesTest : public test::DeviceFixture {
protected:
  void SetUp() override {
    file_ = docs() / "note.txt";
    write(file_, "text");
    // Writing a probe attribute is the only sure way to learn whether the file system takes user
    // attributes. A skip in SetUp keeps the test's body from running; otherwise the probe is
    // removed again, so that listings show only what a test has set.
    if (::setxattr(file_.c_str(), "user.probe", "1", 1, 0) != 0) {
      GTEST_SKIP() << "the temporary folder's file system refuses user attributes: "
                   << std::strerror(errno);
    }
    ::removexattr(file_.c_str(), "user.probe");
  }

  static void set(const std::filesystem::path& path, const std::string& name,
                  const std::string& value) {
    // A failed ASSERT here leaves only this helper; the calling test is marked as failed but goes
    // on. The size is passed explicitly, so no closing null byte is stored.
    ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
  }
  static std::optional<std::string> get(const std::filesystem::path& path,
                                        const std::string& name) {
    // A value longer than 4096 bytes makes getxattr fail, which reads here like a missing
    // attribute, so keep the values checked through this helper shorter.
    char buffer[4096];
    const ssize_t n = ::getxattr(path.c_str(), name.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, static_cast<std::size_t>(n)));
  }
  // The arguments choose the action: no name lists, a name alone reads, a name with a value
  // writes, and a name with remove set deletes even when a value is given.
  FsResult<std::string> xattr(std::optional<std::string> name, std::optional<std::string> value,
                              bool remove = false, std::string path = "~/Documents/note.txt") {
    return device_fs_xattr({std::move(path), std::move(name), std::move(value), remove},
                           documents());
  }
  // No set reads the tags, a set replaces them all, and an empty set removes them.
  FsResult<std::string> tags(std::optional<std::vector<std::string>> set,
                             std::string path = "~/Documents/note.txt") {
    return device_fs_tags({std::move(path), std::move(set)}, documents());
  }

  std::filesystem::path file_;
};

constexpr const char* kNote = "~/Documents/note.txt";

TEST_F(AttributesTest, ListsReadsWritesAndDeletes) {
  set(file_, "user.b", "  two\n");
  set(file_, "user.a", std::string(2500, 'x'));
  set(file_, "user.bad", "\xFF" "ok");
  // The list is ordered by name, although user.b was set first. The byte 0xFF is not valid UTF-8
  // and comes out as the replacement character, EF BF BD. Since remove is ignored without a name,
  // all three attributes are still there for the reads below.
  const auto listed = xattr(std::nullopt, "ignored", true);
  EXPECT_EQ(*listed, fmt::format(R"({{"path":"{}","attrs":{{"user.a":"{}","user.b":"two","user.bad":"{}ok"}}}})",
                                 kNote, std::string(2000, 'x'), "\xEF\xBF\xBD"))
      << "no name lists, ignoring value and remove; values trimmed and cut at 2000";

  EXPECT_EQ(*xattr("user.b", std::nullopt), fmt::format(R"({{"path":"{}","attrs":{{"user.b":"  two"}}}})", kNote))
      << "a value read alone loses only its trailing white space";
  // The stored 2500 characters come back whole, where the listing above stopped at 2000.
  EXPECT_EQ(json::parse(*xattr("user.a", std::nullopt))->find("attrs")->find("user.a")->as_string().size(),
            2500U)
      << "a value read alone is not cut";

  // Writing does not trim: the spaces on both sides are stored and repeated in the reply.
  EXPECT_EQ(*xattr("user.new", "  value  "),
            fmt::format(R"({{"path":"{}","attrs":{{"user.new":"  value  "}}}})", kNote));
  EXPECT_EQ(get(file_, "user.new"), "  value  ");

  EXPECT_EQ(*xattr("user.new", "ignored", true), fmt::format(R"({{"path":"{}","attrs":{{}}}})", kNote));
  EXPECT_EQ(get(file_, "user.new"), std::nullopt);
}

TEST_F(AttributesTest, NamesStartingWithADashAreNames) {
  // The dash stands after the "user." prefix, so the system accepts the name. Writing, reading and
  // deleting must each treat it as a name and not as an option.
  ASSERT_TRUE(xattr("user.-n", "dash"));
  EXPECT_EQ(get(file_, "user.-n"), "dash");
  EXPECT_EQ(*xattr("user.-n", std::nullopt),
            fmt::format(R"({{"path":"{}","attrs":{{"user.-n":"dash"}}}})", kNote));
  ASSERT_TRUE(xattr("user.-n", std::nullopt, true));
  EXPECT_EQ(get(file_, "user.-n"), std::nullopt);
  // A name in no namespace gets the system's refusal, not a silent success.
  EXPECT_EQ(test::failure(xattr("-n", "x")).substr(0, 8), "internal");
}

TEST_F(AttributesTest, ErrorsOfTheSystemAndOfTheGrants) {
  // Error 61 is ENODATA on Linux. Reading and deleting a missing attribute both report it, unlike
  // an empty tag set, which succeeds when there is nothing to remove.
  EXPECT_EQ(test::failure(xattr("user.missing", std::nullopt)),
            "internal: No data available (os error 61)");
  EXPECT_EQ(test::failure(xattr("user.missing", std::nullopt, true)),
            "internal: No data available (os error 61)");
  write(outside() / "secret.txt", "x");
  // One call lists and the other writes, both on a file outside the granted folder, and both must
  // be refused.
  for (const auto& result : {xattr(std::nullopt, std::nullopt, false, (outside() / "secret.txt").string()),
                             xattr("user.a", "1", false, (outside() / "secret.txt").string())}) {
    EXPECT_EQ(result ? std::string("ok") : std::string(result.error().code), "permission_required");
  }
  // The error code alone would not show that the refused write left the file untouched.
  EXPECT_EQ(get(outside() / "secret.txt", "user.a"), std::nullopt);
  EXPECT_EQ(test::failure(tags(std::nullopt, (outside() / "secret.txt").string())).substr(0, 19),
            "permission_required");
}

TEST_F(AttributesTest, TheSystemsNamespacesAreNeverChanged) {
  for (const char* name : {"security.selinux", "system.posix_acl_access", "trusted.x",
                           "com.apple.quarantine", "com.apple.provenance"}) {
    // The refusal has its own code and names the attribute, so it differs from the "internal" code
    // that errors of the system carry.
    EXPECT_EQ(test::failure(xattr(name, "x")), fmt::format("permission_required: {} may not be changed", name));
    EXPECT_EQ(test::failure(xattr(name, std::nullopt, true)),
              fmt::format("permission_required: {} may not be changed", name));
  }
  // Reading one is the system's business.
  EXPECT_NE(test::failure(xattr("trusted.x", std::nullopt)).substr(0, 19), "permission_required");
}

TEST_F(AttributesTest, TagsLiveInTheFreedesktopAttribute) {
  // A file without the attribute has an empty list of tags; this is not an error.
  EXPECT_EQ(*tags(std::nullopt), fmt::format(R"({{"path":"{}","tags":[]}})", kNote));

  // The value is set by another program and is untidy on purpose: "a, b,," must be read as a and
  // b, with the space trimmed and the empty parts dropped.
  ASSERT_EQ(test::run_tool({"setfattr", "-n", "user.xdg.tags", "-v", "a, b,,", file_.string()}).exit_code, 0);
  EXPECT_EQ(*tags(std::nullopt), fmt::format(R"({{"path":"{}","tags":["a","b"]}})", kNote));

  EXPECT_EQ(*tags(std::vector<std::string>{"Red", "two words", "日本"}),
            fmt::format(R"({{"path":"{}","tags":["Red","two words","日本"]}})", kNote));
  EXPECT_EQ(get(file_, "user.xdg.tags"), "Red,two words,日本");
  EXPECT_EQ(*tags(std::nullopt), fmt::format(R"({{"path":"{}","tags":["Red","two words","日本"]}})", kNote));

  // The comma separates the stored tags, so "a,b" would be read back as two. One bad tag refuses
  // the whole set, including the valid "ok" before it.
  EXPECT_EQ(test::failure(tags(std::vector<std::string>{"ok", "a,b"})),
            "invalid_args: tag must not contain ','");
  EXPECT_EQ(get(file_, "user.xdg.tags"), "Red,two words,日本") << "a refused set changes nothing";

  EXPECT_EQ(*tags(std::vector<std::string>{}), fmt::format(R"({{"path":"{}","tags":[]}})", kNote));
  EXPECT_EQ(get(file_, "user.xdg.tags"), std::nullopt) << "an empty set removes the attribute";
  EXPECT_TRUE(tags(std::vector<std::string>{})) << "removing tags that are not there is fine";

  std::filesystem::create_directories(docs() / "folder");
  // Tags work on folders as well as on files.
  EXPECT_EQ(*device_fs_tags({"~/Documents/folder", std::vector<std::string>{"f"}}, documents()),
            R"({"path":"~/Documents/folder","tags":["f"]})");
}

TEST(AttributeArgs, ReadTheRecords) {
  // A null value reads the same as one that was left out.
  const auto x = read_fs_xattr_args(*json::parse(R"({"path":"p","name":"n","value":null,"remove":true})"));
  EXPECT_EQ(x.path, "p");
  EXPECT_EQ(x.name, "n");
  EXPECT_EQ(x.value, std::nullopt);
  EXPECT_TRUE(x.remove);
  EXPECT_EQ(read_fs_tags_args(*json::parse(R"({"path":"p","set":["a","b"]})")).set,
            (std::vector<std::string>{"a", "b"}));
  // In order: no path, a path that is not a string, and a remove that is not a boolean.
  for (const char* bad : {R"({})", R"({"path":1})", R"({"path":"p","remove":"yes"})"}) {
    EXPECT_THROW(read_fs_xattr_args(*json::parse(bad)), json::ReadError) << bad;
  }
  // The path is required even when a set is given, and the set must be an array holding strings
  // only.
  for (const char* bad : {R"({"set":[]})", R"({"path":"p","set":[1]})", R"({"path":"p","set":"a"})"}) {
    EXPECT_THROW(read_fs_tags_args(*json::parse(bad)), json::ReadError) << bad;
  }
}

} // namespace
} // namespace zorlan::device
