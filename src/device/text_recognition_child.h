#pragma once

// Text recognition runs in a child process of its own: the application starts itself again with
// kTextRecognitionArgument, hands it the document on standard input and reads one JSON object
// back. The child lowers its own limits (address space, processor time, no files written, no
// core) before it reads a byte, so a document that would exhaust memory or crash a decoder ends
// only the child; the child is killed past the time limit.

#include "device/confinement.h"
#include "device/text_recognizer.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::device {

inline constexpr std::string_view kTextRecognitionArgument = "--recognise-text";

// The program that recognises: this executable with kTextRecognitionArgument, or, for tests, a
// program of their own that calls run_text_recognition_child.
struct TextRecognitionProgram {
  std::filesystem::path program;
  std::vector<std::string> leading_arguments;
};
FsResult<TextRecognitionProgram> this_executable_recognises();

// The child's side. argv: the program, kTextRecognitionArgument, the extension (lower case), the
// page limit; the document on standard input; the answer, one JSON object, on standard output.
// Always returns 0 once it has answered.
int run_text_recognition_child(int argc, char** argv);

// The parent's side: the text of `bytes` as the child read it; "timeout" past the time limit,
// "internal" when the child failed or ended without an answer.
FsResult<OcrText> recognise_in_child(const TextRecognitionProgram& program, std::string_view bytes,
                                     std::string_view extension, unsigned page_limit);

} // namespace zorlan::device
