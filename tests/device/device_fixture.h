#pragma once

// A temporary home folder with grants, for the file tools: HOME points into it while the test
// runs, and the application's own folders lie inside it, as they do on a real desktop.

#include "core/json.h"
#include "device/confinement.h"
#include "device/tool_args.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

class DeviceFixture : public ::testing::Test {
protected:
  DeviceFixture() {
    saved_home_ = env("HOME");
    saved_data_ = env("XDG_DATA_HOME");
    home_ = std::filesystem::canonical(dir_.path()) / "home";
    std::filesystem::create_directories(home_ / "Documents");
    std::filesystem::create_directories(app_config());
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  ~DeviceFixture() override {
    restore("HOME", saved_home_);
    restore("XDG_DATA_HOME", saved_data_);
  }

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path docs() const { return home_ / "Documents"; }
  std::filesystem::path app_config() const { return home_ / ".config" / "com.corvelle.tovrin"; }
  // Where the crash reports go.
  std::filesystem::path app_state() const {
    return home_ / ".local" / "state" / "com.corvelle.tovrin";
  }
  std::filesystem::path outside() const { return dir_.path() / "outside"; }

  // The folders as the user grants them now: each with its identity, when it exists.
  static std::vector<device::GrantedFolder> granted_now(std::vector<std::filesystem::path> grants) {
    std::vector<device::GrantedFolder> out;
    for (std::filesystem::path& folder : grants) {
      auto now = device::folder_as_it_is(folder);
      out.emplace_back(std::move(folder), now ? now->id : std::optional<device::FolderIdentity>());
    }
    return out;
  }
  // Scripts on unless `guarded` is given.
  device::Confinement confinement(std::vector<std::filesystem::path> grants,
                                  std::optional<device::CodePlaces> guarded = {}) const {
    return device::Confinement(granted_now(std::move(grants)), {app_config(), app_state()},
                               std::move(guarded));
  }
  device::Confinement documents() const { return confinement({docs()}); }

  static void write(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    write_text(path, text);
  }

private:
  static std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  TempDir dir_;
  std::filesystem::path home_;
  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_data_;
};

// The arguments of a write of `content` (text) to `path`.
inline device::FsWriteArgs text_write(std::string path, std::string content, bool overwrite = false,
                                      bool create_parents = false) {
  device::FsWriteArgs a;
  a.path = std::move(path);
  a.content = std::move(content);
  a.overwrite = overwrite;
  a.create_parents = create_parents;
  return a;
}

// The answer's JSON; a failure fails the test.
template <class R> core::json::Value answer(const R& result) {
  if (!result) {
    ADD_FAILURE() << "failed: " << result.error().code << ": " << result.error().message;
    return core::json::Value();
  }
  auto parsed = core::json::parse(*result);
  EXPECT_TRUE(parsed.ok()) << *result;
  return parsed ? *parsed : core::json::Value();
}

// "code: message" of a failure, or "ok".
template <class R> std::string failure(const R& result) {
  return result ? std::string("ok")
                : std::string(result.error().code) + ": " + result.error().message;
}

} // namespace zorlan::test
