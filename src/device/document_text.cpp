/*
 * Turns the bytes of a PDF or a picture into text with a confidence. read_document tests the size,
 * then sends PDFs to read_pdf and the rest to read_picture, which checks the header, decodes the
 * picture and hands it to the recogniser callback. recognise_document is the same path with a
 * TextRecognizer behind that callback.
 */
#include "device/document_text.h"

#include "device/pdf_text.h"

#include <leptonica/allheaders.h>
#include <mutex>

namespace zorlan::device {
namespace {

// The picture's size as its header states it, tested before a byte of it is decoded: the
// decoder allocates what the header claims.
FsResult<void> check_picture_header(std::string_view bytes) {
  l_int32 format = 0;
  l_int32 width = 0;
  l_int32 height = 0;
  l_int32 bits = 0;
  l_int32 samples = 0;
  l_int32 colormap = 0;
  if (pixReadHeaderMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size(), &format,
                       &width, &height, &bits, &samples, &colormap) != 0) {
    return core::err_with(ocr_failed("cannot decode image"));
  }
  // Signs are tested before the casts, so a negative side cannot turn into a huge unsigned one.
  // The sides alone are not enough: 10,000 x 6,000 passes both but is 60 million pixels, over the
  // limit of 50 million.
  if (width <= 0 || height <= 0 || width > kMostPictureSide || height > kMostPictureSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMostPicturePixels) {
    return core::err_with(ocr_failed("image is too large to read"));
  }
  return {};
}

FsResult<OcrText> read_picture(std::string_view bytes, std::string_view extension,
                               const PageReader& recognise) {
  // Undecodable files are answered, not printed.
  static std::once_flag quiet;
  std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
  // HEIC and HEIF have no decoder in this build.
  if (extension == "heic" || extension == "heif") {
    return core::err_with(ocr_failed("cannot decode image"));
  }
  if (auto checked = check_picture_header(bytes); !checked) {
    return core::err_with(checked.error());
  }
  Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size());
  if (pix == nullptr) {
    return core::err_with(ocr_failed("cannot decode image"));
  }
  const int dpi = pixGetXRes(pix);
  auto lines = recognise(pix, dpi);
  // Released before the result is looked at, so success and error both free it; the callback must
  // not keep the pointer.
  pixDestroy(&pix);
  if (!lines) {
    return core::err_with(lines.error());
  }
  OcrText out;
  for (std::size_t i = 0; i < lines->lines.size(); ++i) {
    out.text += i > 0 ? "\n" : "";
    out.text += lines->lines[i];
  }
  // The mean over the lines: a sum of 240 over 3 lines gives 80. No lines gives 0 instead of a
  // division by zero.
  out.confidence =
      lines->lines.empty() ? 0 : lines->confidence_sum / static_cast<double>(lines->lines.size());
  return out;
}

} // namespace

FsResult<OcrText> read_document(std::string_view bytes, std::string_view extension,
                                unsigned page_limit, const PageReader& recognise,
                                const OcrDeadline& deadline) {
  if (bytes.size() > kOcrFileLimit) {
    return core::err_with(ocr_failed("file is too large to read"));
  }
  // A picture takes no page limit or deadline here; with recognise_document the deadline reaches
  // it inside the callback.
  return extension == "pdf" ? read_pdf(bytes, page_limit, recognise, deadline)
                            : read_picture(bytes, extension, recognise);
}

FsResult<OcrText> recognise_document(std::string_view bytes, std::string_view extension,
                                     unsigned page_limit, const OcrDeadline& deadline) {
  // One recogniser serves the whole document. The callback borrows it and the deadline by
  // reference, so it must not outlive this call.
  TextRecognizer recognizer;
  return read_document(
      bytes, extension, page_limit,
      [&](Pix* picture, int dpi) { return recognizer.recognise(picture, dpi, deadline); },
      deadline);
}

} // namespace zorlan::device
