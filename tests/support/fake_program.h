#pragma once

// A stand-in for a system program (the automation runner, the window capture, the image scaler):
// a small shell script that records every start's arguments and answers from a scenario table,
// keyed by one of its arguments.

#include <filesystem>
#include <string>
#include <vector>

namespace zorlan::test {

struct FakeAnswer {
  std::string stdout_text = {};
  int exit_code = 0;
  std::string stderr_text = {};
  // Shell lines run before the exit, with the program's arguments in "$@".
  std::string script = {};
};

class FakeProgram {
public:
  // The script lives in `folder` (which must exist); `key_argument` is the 1-based position of
  // the argument that picks the answer, 0 for one answer whatever the arguments.
  FakeProgram(const std::filesystem::path& folder, const std::string& name, int key_argument);

  // The answer to starts whose key argument is `key`; `answer_all` for any other key.
  void answer(const std::string& key, const FakeAnswer& answer);
  void answer_all(const FakeAnswer& answer);

  // The arguments (without the program) of every start so far, in order.
  std::vector<std::vector<std::string>> calls() const;
  std::string path() const { return path_.native(); }

private:
  void write_answer(const std::string& stem, const FakeAnswer& answer);

  std::filesystem::path folder_;
  std::filesystem::path path_;
};

} // namespace zorlan::test
