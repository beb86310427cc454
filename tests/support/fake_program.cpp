/*
 * Turns a table of answers into files that a generated shell script reads when it is started. The
 * constructor writes the script and a folder beside it, named after the program with ".d" added;
 * that folder is all the two sides share. Answers go in as four files per key and starts come back
 * through the "calls" log, with keys and arguments in hexadecimal both ways.
 */
#include "support/fake_program.h"

#include "support/temp_dir.h"

#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace zorlan::test {
namespace {

std::string hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    out += fmt::format("{:02x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
  }
  return out;
}

// Takes digits in pairs, so "6869" gives "hi". An empty line, logged for an empty argument, gives
// an empty string.
std::string unhex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

} // namespace

FakeProgram::FakeProgram(const std::filesystem::path& folder, const std::string& name,
                         int key_argument)
    : folder_(folder / (name + ".d")), path_(folder / name) {
  std::filesystem::create_directories(folder_);
  // For 2 this is the text ${2}, which the shell expands at each start; the braces keep 10 and
  // above from being read as ${1} followed by a digit.
  const std::string key = key_argument > 0 ? fmt::format("${{{}}}", key_argument) : "";
  // Arguments are logged in hexadecimal, one line each, so any byte survives.
  write_text(path_, fmt::format(R"SH(#!/bin/sh
d='{0}'
{{ echo call; for a in "$@"; do printf '%s' "$a" | od -An -tx1 | tr -d ' \n'; echo; done; }} >> "$d/calls"
k=$(printf '%s' "{1}" | od -An -tx1 | tr -d ' \n')
[ -f "$d/answer-$k.code" ] || k=all
[ -f "$d/answer-$k.err" ] && cat "$d/answer-$k.err" >&2
[ -f "$d/answer-$k.out" ] && cat "$d/answer-$k.out"
[ -f "$d/answer-$k.sh" ] && . "$d/answer-$k.sh"
exit "$(cat "$d/answer-$k.code" 2>/dev/null || echo 0)"
)SH",
                                folder_.native(), key));
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
}

void FakeProgram::write_answer(const std::string& stem, const FakeAnswer& answer) {
  write_text(folder_ / (stem + ".out"), answer.stdout_text);
  write_text(folder_ / (stem + ".err"), answer.stderr_text);
  write_text(folder_ / (stem + ".sh"), answer.script + "\n");
  // The script looks for this file to decide whether a key has its own answer, so it is written
  // even for exit code 0.
  write_text(folder_ / (stem + ".code"), std::to_string(answer.exit_code));
}

void FakeProgram::answer(const std::string& key, const FakeAnswer& answer) {
  write_answer("answer-" + hex(key), answer);
}

void FakeProgram::answer_all(const FakeAnswer& answer) { write_answer("answer-all", answer); }

std::vector<std::vector<std::string>> FakeProgram::calls() const {
  std::vector<std::vector<std::string>> calls;
  std::ifstream log(folder_ / "calls");
  std::string line;
  while (std::getline(log, line)) {
    // Cannot be mistaken for an argument, since "l" is not a hexadecimal digit.
    if (line == "call") {
      calls.emplace_back();
    } else if (!calls.empty()) {
      calls.back().push_back(unhex(line));
    }
  }
  return calls;
}

} // namespace zorlan::test
