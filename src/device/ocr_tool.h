#pragma once

// The text recognition tool: the text of a PDF or an image inside a grant, read by a child
// process with limits (text_recognition_child.h).

#include "device/confinement.h"
#include "device/text_recognition_child.h"
#include "device/tool_args.h"

#include <cstdint>
#include <string>

namespace zorlan::device {

// {"text":…,"lineCount":…,"confidence":…,"truncated":…}
// A file above 64 MiB answers "too_large" before anything of it is read.
FsResult<std::string> device_fs_ocr(const FsOcrArgs& args, const Confinement& confinement,
                                    const TextRecognitionProgram& program);

// 0 for an empty text, else the line feeds plus one.
std::uint64_t line_count(std::string_view text);

// The answer from a result: confidence kept within 0 and 1, a text past 200,000 characters cut.
std::string ocr_result_json(std::string text, double confidence, bool truncated);

} // namespace zorlan::device
