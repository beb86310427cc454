#pragma once

// Runs a desktop tool for a test (setfattr, xclip, ImageMagick) with its arguments as an argument
// vector, and takes its standard output.

#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

struct ToolRun {
  int exit_code = -1; // -1: it could not be started or did not exit normally
  std::string output;
};

// `input`, when given, is written to the tool's standard input. Without `capture` the output
// goes nowhere, for tools that leave a process behind holding it (xclip serving a selection).
ToolRun run_tool(const std::vector<std::string>& argv,
                 const std::optional<std::string>& input = std::nullopt, bool capture = true);

} // namespace zorlan::test
