// libFuzzer target: a document the assistant hands to text recognition (a PDF, or a picture in
// any of the formats the decoder knows), read as the recognition child reads it, with the
// recognition itself left out. It must be read or refused, never crash, and nothing decoded may
// be larger than the bounds allow.

#include "device/document_text.h"
#include "device/pdf_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <leptonica/allheaders.h>
#include <string_view>

// Font configuration, which page rendering loads once per process, keeps its cache to the end; that
// is no leak of the reading.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace device = zorlan::device;
  if (size < 1) {
    return 0;
  }
  // The first byte says how the rest is read.
  const std::string_view extension = data[0] % 2 == 0 ? "pdf" : "png";
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const device::OcrDeadline deadline(std::chrono::seconds(10));
  const double most =
      std::max(static_cast<double>(device::kMostPicturePixels), device::kMostPagePixels);
  (void)device::read_document(
      bytes, extension, 2,
      [most](Pix* picture, int) -> device::FsResult<device::RecognisedLines> {
        const double pixels =
            static_cast<double>(pixGetWidth(picture)) * static_cast<double>(pixGetHeight(picture));
        if (pixels > most * 1.01) {
          std::abort();
        }
        return device::RecognisedLines{};
      },
      deadline);
  return 0;
}
