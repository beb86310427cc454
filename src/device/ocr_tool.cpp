/*
 * Checks a file, reads it whole into memory and hands the bytes to a child process that recognises
 * the text. device_fs_ocr resolves and opens the path, then checks file type, extension and size
 * before it reads anything; ocr_result_json shapes the child's answer. Each failed step ends the
 * call with an error, so the child gets only the content of a regular file with a listed extension
 * and within the size limit.
 */
#include "device/ocr_tool.h"

#include "core/bounded_read.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "core/utf8_text.h"
#include "device/document_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace json = core::json;

constexpr unsigned kMostPages = 200;
constexpr std::size_t kMostTextChars = 200000;
constexpr std::array<std::string_view, 10> kExtensions{"pdf",  "png",  "jpg", "jpeg", "heic",
                                                       "heif", "tiff", "tif", "gif",  "bmp"};

DeviceFsError too_large(std::string_view path) {
  return {codes::kTooLarge, fmt::format("{} is larger than text recognition reads (64 MiB)", path)};
}

} // namespace

// A closing line feed counts as one more line: "a\nb\n" gives 3.
std::uint64_t line_count(std::string_view text) {
  return text.empty() ? 0
                      : static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::string ocr_result_json(std::string text, double confidence, bool truncated) {
  if (const std::string_view kept = core::utf8::first_chars(text, kMostTextChars);
      kept.size() < text.size()) {
    // The cut comes before the count, so lineCount describes the text that is sent. The flag is
    // only raised here, which keeps a truncation the child reported.
    text.resize(kept.size());
    truncated = true;
  }
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("text");
  w.string(text);
  w.key("lineCount");
  w.unsigned_integer(line_count(text));
  w.key("confidence");
  // std::clamp would hand NaN back unchanged, as both its comparisons are false, so NaN is made 0
  // first.
  w.floating(std::clamp(std::isnan(confidence) ? 0.0 : confidence, 0.0, 1.0));
  w.key("truncated");
  w.boolean(truncated);
  w.end_object();
  return out;
}

FsResult<std::string> device_fs_ocr(const FsOcrArgs& args, const Confinement& confinement,
                                    const TextRecognitionProgram& program) {
  auto resolved = confinement.resolve(args.path);
  if (!resolved) {
    return core::err_with(resolved.error());
  }
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular file check
  // below then refuses it.
  auto fd = confinement.open(resolved->root, resolved->relative,
                             O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, args.path);
  if (!fd) {
    return core::err_with(fd.error());
  }
  struct stat st {};
  // Asked of the descriptor, not the path, so the answer is about the very file that is read
  // below.
  if (::fstat(fd->get(), &st) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return core::err_with(
        DeviceFsError{codes::kNotAFile, fmt::format("{} is not a regular file", args.path)});
  }
  // The resolved path counts, not the one asked for: photo.JPG gives "jpg". Without an extension
  // the string stays empty and matches no entry.
  std::string extension = resolved->path.extension().native();
  if (!extension.empty()) {
    extension = core::utf8::lower(core::utf8_lossy(std::string_view(extension).substr(1)));
  }
  if (std::find(kExtensions.begin(), kExtensions.end(), extension) == kExtensions.end()) {
    return core::err_with(
        DeviceFsError{codes::kUnsupported,
                      fmt::format(".{} is not a PDF or image \u2014 use fs.read", extension)});
  }
  // 0 becomes 1 and 500 becomes 200.
  const unsigned page_limit = std::clamp<unsigned>(args.max_pages, 1, kMostPages);
  if (static_cast<std::uint64_t>(st.st_size) > kOcrFileLimit) {
    return core::err_with(too_large(args.path));
  }
  // One byte more than the limit shows a file that grew since its size was read.
  std::string bytes;
  if (const int error = core::read_up_to(fd->get(), kOcrFileLimit + 1, bytes); error != 0) {
    return core::err_with(DeviceFsError::from_errno(error));
  }
  // A file of exactly the limit passes; the one extra byte is what refuses it.
  if (bytes.size() > kOcrFileLimit) {
    return core::err_with(too_large(args.path));
  }
  auto read = recognise_in_child(program, bytes, extension, page_limit);
  if (!read) {
    return core::err_with(read.error());
  }
  return ocr_result_json(std::move(read->text), read->confidence, read->truncated);
}

} // namespace zorlan::device
