#pragma once

// Recognises the text of pictures, one line per text line in reading order, with the engine's
// confidence per line. Chinese (simplified and traditional) and English.

#include "device/confinement.h"
#include "device/ocr_deadline.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace zorlan::device {

struct RecognisedLines {
  std::vector<std::string> lines;
  double confidence_sum = 0; // each line's confidence within 0 and 1
};

// Recognises one decoded picture (a page or an image) at `dpi` (0: unknown).
using PageReader = std::function<FsResult<RecognisedLines>(Pix* picture, int dpi)>;

class TextRecognizer {
public:
  TextRecognizer();
  ~TextRecognizer();
  TextRecognizer(const TextRecognizer&) = delete;
  TextRecognizer& operator=(const TextRecognizer&) = delete;

  // Fails "internal" when the engine or its language data cannot be loaded, "timeout" when the
  // deadline passes during recognition.
  FsResult<RecognisedLines> recognise(Pix* picture, int dpi, const OcrDeadline& deadline);

private:
  FsResult<void> start();

  std::unique_ptr<tesseract::TessBaseAPI> api_;
  bool started_ = false;
};

// Lines joined with line feeds; confidence the mean over `lines` lines (0 without any).
struct OcrText {
  std::string text;
  double confidence = 0;
  bool truncated = false;
};

DeviceFsError ocr_failed(std::string_view what);
DeviceFsError ocr_timeout();

} // namespace zorlan::device
