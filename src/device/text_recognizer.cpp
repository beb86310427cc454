/*
 * Drives the Tesseract engine over one picture at a time and gathers the lines that hold text,
 * with their confidence. The first recognise call loads the engine and later calls reuse it. Each
 * call sets the picture, recognises under the deadline, collects the lines and clears the engine's
 * data for that picture.
 */
#include "device/text_recognizer.h"

#include "core/text.h"

#include <fmt/format.h>
#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace zorlan::device {
namespace {

constexpr const char* kLanguages = "chi_sim+chi_tra+eng";

// The engine polls this through the monitor during recognition; true asks it to stop.
bool past_deadline(void* deadline, int /*words*/) {
  return static_cast<const OcrDeadline*>(deadline)->passed();
}

} // namespace

DeviceFsError ocr_failed(std::string_view what) {
  return DeviceFsError::internal(fmt::format("ocr failed: {}", what));
}

DeviceFsError ocr_timeout() {
  return {codes::kTimeout, kOcrTimeoutMessage};
}

TextRecognizer::TextRecognizer() : api_(std::make_unique<tesseract::TessBaseAPI>()) {}

TextRecognizer::~TextRecognizer() {
  api_->End();
}

FsResult<void> TextRecognizer::start() {
  if (started_) {
    return {};
  }
  // The engine's diagnostics would fill the application's standard error.
  if (api_->Init(nullptr, kLanguages, tesseract::OEM_LSTM_ONLY) != 0) {
    return core::err_with(ocr_failed("the text recognition data is not installed"));
  }
  api_->SetVariable("debug_file", "/dev/null");
  api_->SetPageSegMode(tesseract::PSM_AUTO);
  // Set only after Init succeeded, so a failed load is tried again on the next call.
  started_ = true;
  return {};
}

FsResult<RecognisedLines> TextRecognizer::recognise(Pix* picture, int dpi,
                                                    const OcrDeadline& deadline) {
  if (auto started = start(); !started) {
    return core::err_with(started.error());
  }
  // The engine's parallel loops take as many threads as the machine has; on a busy machine that
  // many spinning threads slow recognition twentyfold, so the runtime sizes them by the load.
  omp_set_dynamic(1);
  api_->SetImage(picture);
  // The resolution has to follow SetImage, as it applies to the picture set last.
  if (dpi > 0) {
    api_->SetSourceResolution(dpi);
  }
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = &past_deadline;
  monitor.cancel_this = const_cast<OcrDeadline*>(&deadline);
  const int status = api_->Recognize(&monitor);
  // Tested before `status`, so a run cut short answers "timeout" and its partial lines are
  // dropped.
  if (deadline.passed()) {
    api_->Clear();
    return core::err_with(ocr_timeout());
  }
  RecognisedLines out;
  if (status != 0) {
    api_->Clear();
    return out; // nothing recognised
  }
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      const std::string_view line =
          text ? core::trim_white_space(text.get()) : std::string_view();
      if (!line.empty()) {
        out.lines.emplace_back(line);
        // The engine counts in percent: lines at 90 and 80 add 0.9 and 0.8, a sum of 1.7. Skipped
        // blank lines add nothing, so dividing by the number of lines gives the mean.
        out.confidence_sum += it->Confidence(tesseract::RIL_TEXTLINE) / 100.0;
      }
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api_->Clear();
  return out;
}

} // namespace zorlan::device
