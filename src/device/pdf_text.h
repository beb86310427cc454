#pragma once

// The text of a PDF: its text layer when that holds enough text, else its pages rendered and
// recognised.

#include "device/text_recognizer.h"

#include <string_view>

namespace zorlan::device {

// Pages are rendered at most this many pixels, whatever size a page claims.
inline constexpr double kMostPagePixels = 16e6;
inline constexpr double kMostPageSide = 16384;

// `bytes` stays alive for the call; `page_limit` is at least 1.
FsResult<OcrText> read_pdf(std::string_view bytes, unsigned page_limit, const PageReader& recognise,
                           const OcrDeadline& deadline);

} // namespace zorlan::device
