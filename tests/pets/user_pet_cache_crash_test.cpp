// The account's pet cache file survives its writer being killed at any moment: a child process
// rewrites it in a loop and is killed with SIGKILL at random times.

#include "pets/user_pet_cache_file.h"
#include "support/killed_writer.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zorlan::pets {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 200;
constexpr int kTornEvery = 10; // every tenth child starts over a torn file
constexpr auto kLongestDelay = std::chrono::microseconds(10000);
// A loaded machine may need longer than kLongestDelay for one write with its syncs: while no
// write has completed yet, the delays grow, up to this.
constexpr auto kLongestSlowDelay = std::chrono::microseconds(160000);
constexpr auto kTimeLimit = std::chrono::seconds(20);

std::optional<std::string> read_if_present(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Caches of different sizes, so that a mix of two of them reads as neither.
std::vector<UserPetCache> variants() {
  std::vector<UserPetCache> caches;
  for (int size : {1, 4, 2}) {
    UserPetCache cache;
    for (int i = 0; i < size; ++i) {
      CachedServerPet pet;
      pet.server_id = "pet-" + std::to_string(size) + "-" + std::to_string(i);
      pet.name = std::string(static_cast<std::size_t>(40 * (i + 1)), 'a' + static_cast<char>(i));
      pet.generation_status = "ready";
      cache.user_pets.push_back(pet);
    }
    cache.active_pet_id = cache.user_pets.front().server_id;
    caches.push_back(validate_user_pet_cache(cache));
  }
  return caches;
}

std::vector<fs::path> set_aside_files(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("uid-1.json.corrupt-")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

struct Child {
  int completed_writes = -1; // -1 when it did not die of SIGKILL
};

// Starts a child that writes variants[first], variants[first + 1], ... without end; kills it
// after `delay`.
Child run_and_kill(const core::Result<core::AppFolders>& folders,
                   const std::vector<UserPetCache>& caches, std::size_t first,
                   std::chrono::microseconds delay) {
  return Child{test::write_until_killed(
      [&](int n) {
        const std::size_t i = first + static_cast<std::size_t>(n);
        return persist_user_pet_cache_to_disk(folders, "uid-1", caches[i % caches.size()]).ok();
      },
      delay)};
}

TEST(UserPetCacheCrash, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
  test::TempDir dir;
  const core::Result<core::AppFolders> folders = core::AppFolders::under(dir.path());
  const fs::path file = folders->config / "user_pets" / "uid-1.json";
  const fs::path folder = file.parent_path();
  const auto caches = variants();
  std::vector<std::string> texts;
  for (const auto& cache : caches) {
    texts.push_back(user_pet_cache_file_text(cache));
  }
  const std::string empty_text = user_pet_cache_file_text(UserPetCache{});

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  long longest_us = kLongestDelay.count();

  std::size_t current = 0; // the variant the file holds
  ASSERT_TRUE(persist_user_pet_cache_to_disk(folders, "uid-1", caches[current]).ok());

  int total_writes = 0;
  std::set<std::size_t> seen;
  const auto started = Clock::now();
  for (int kill = 1; kill <= kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_LT(Clock::now() - started, kTimeLimit);
    const bool torn = kill % kTornEvery == 0;
    std::string torn_bytes;
    if (torn) {
      const std::string& whole = texts[current];
      torn_bytes = whole.substr(0, whole.size() / 2 + static_cast<std::size_t>(kill % 7));
      std::ofstream(file, std::ios::binary | std::ios::trunc) << torn_bytes;
    }

    const std::size_t first = current + 1;
    if (kill % 20 == 0 && total_writes == 0 && longest_us < kLongestSlowDelay.count()) {
      longest_us *= 2;
    }
    const Child child = run_and_kill(
        folders, caches, first,
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, longest_us)(random)));
    ASSERT_GE(child.completed_writes, 0);
    total_writes += child.completed_writes;

    const auto now = read_if_present(file);
    ASSERT_NE(now, empty_text) << "a torn file became the empty cache";
    const auto kept = set_aside_files(folder);

    if (torn && child.completed_writes == 0 && (!now || *now == torn_bytes)) {
      // Killed before its first write finished: the torn bytes are where they were, or set
      // aside whole with nothing in their place yet.
      if (now) {
        EXPECT_TRUE(kept.empty());
      } else {
        ASSERT_EQ(kept.size(), 1U);
        EXPECT_EQ(read_if_present(kept[0]), torn_bytes);
      }
    } else {
      // The last completed write, or the one after it when the kill came between its rename
      // and its report.
      ASSERT_TRUE(now.has_value()) << "the cache file is gone";
      const std::size_t last = first + static_cast<std::size_t>(child.completed_writes) - 1;
      const std::size_t old_index = (child.completed_writes == 0 ? current : last) % texts.size();
      const std::size_t new_index = (last + 1) % texts.size();
      const auto it = std::find(texts.begin(), texts.end(), *now);
      ASSERT_NE(it, texts.end()) << "the file is not whole:\n" << *now;
      const auto index = static_cast<std::size_t>(std::distance(texts.begin(), it));
      ASSERT_TRUE(index == old_index || index == new_index)
          << "holds variant " << index << ", expected " << old_index << " or " << new_index;
      auto loaded = load_user_pet_cache_from_disk(folders, "uid-1");
      ASSERT_TRUE(loaded.ok()) << loaded.error();
      EXPECT_EQ(*loaded, caches[index]);
      seen.insert(index);
      if (torn) {
        ASSERT_EQ(kept.size(), 1U) << "the torn file was not kept";
        EXPECT_EQ(read_if_present(kept[0]), torn_bytes);
      } else {
        EXPECT_TRUE(kept.empty());
      }
    }

    for (const auto& path : kept) {
      fs::remove(path);
    }
    // Start the next round from a known whole file.
    if (!now || *now == torn_bytes) {
      // A torn file still in place is set aside once more here; that copy is not checked.
      ASSERT_TRUE(persist_user_pet_cache_to_disk(folders, "uid-1", caches[current]).ok());
      for (const auto& path : set_aside_files(folder)) {
        fs::remove(path);
      }
    } else {
      current = static_cast<std::size_t>(
          std::distance(texts.begin(), std::find(texts.begin(), texts.end(), *now)));
    }
  }
  // The kills must have landed among writes, not only before the first one.
  EXPECT_GT(total_writes, 0);
  EXPECT_GT(seen.size(), 1U);
  std::cout << "[crash] " << kKills << " kills, " << total_writes << " completed writes, "
            << seen.size() << " variants seen, "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()
            << " ms\n";
}

} // namespace
} // namespace zorlan::pets
