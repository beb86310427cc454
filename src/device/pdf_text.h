#pragma once

// The text of a PDF: its text layer when that holds enough text, else its pages rendered and
// recognised.

#include "device/text_recognizer.h"

#include <string_view>

namespace zorlan::device {

// `bytes` stays alive for the call; `page_limit` is at least 1.
FsResult<OcrText> read_pdf(std::string_view bytes, unsigned page_limit,
                           TextRecognizer& recognizer, const OcrDeadline& deadline);

} // namespace zorlan::device
