#pragma once

// What a hostile local program may plant where the application keeps a state file, for the
// tests that show such a thing is refused instead of read, followed or waited on.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace zorlan::test {

enum class Hostile { Pipe, Oversized, LinkOutside };

struct HostileCase {
  Hostile kind;
  const char* name;
};

// Every kind, for tables of cases.
std::vector<HostileCase> hostile_cases();

// Plants `kind` at `at`: a named pipe nobody writes to; a file one byte longer than `limit`
// (sparse, so cheap); or a link to `outside`, a file with content "outside" (created here).
void plant(Hostile kind, const std::filesystem::path& at, std::size_t limit,
           const std::filesystem::path& outside);

// True when what stands at `at` (links not followed) is still what `plant` put there.
bool still_planted(Hostile kind, const std::filesystem::path& at, std::size_t limit);

// Entries of `folder` whose names start with `prefix`.
std::vector<std::filesystem::path> entries_starting_with(const std::filesystem::path& folder,
                                                         const std::string& prefix);

} // namespace zorlan::test
