#pragma once

// The text of a document the assistant names: a PDF's text layer, or its pages or a picture
// recognised. Everything decoded is bounded before it is decoded (the file's size, a picture's
// size as its header states it, the pages and each page's rendered size), and the whole of it
// runs in a child process of its own with limits (text_recognition_child.h), so a crafted file
// can neither exhaust the application's memory nor take its windows down.

#include "device/ocr_deadline.h"
#include "device/text_recognizer.h"

#include <cstdint>
#include <string_view>

namespace zorlan::device {

inline constexpr std::uint64_t kOcrFileLimit = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMostPicturePixels = 50'000'000;
inline constexpr std::int64_t kMostPictureSide = 30'000;

// `extension`: lower case, one of the accepted ones; `page_limit` at least 1. Each decoded
// picture is handed to `recognise`.
FsResult<OcrText> read_document(std::string_view bytes, std::string_view extension,
                                unsigned page_limit, const PageReader& recognise,
                                const OcrDeadline& deadline);

// read_document with the recognition engine.
FsResult<OcrText> recognise_document(std::string_view bytes, std::string_view extension,
                                     unsigned page_limit, const OcrDeadline& deadline);

} // namespace zorlan::device
