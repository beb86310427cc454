#include "pet_assets/keying/input_format.h"

#include "core/files.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace zorlan::pet_assets::video_key {

std::optional<std::string_view> demuxer_for_signature(std::string_view head) {
  if (head.size() < 12) {
    return std::nullopt;
  }
  const std::string_view box = head.substr(4, 4);
  if (box == "ftyp") {
    return head.substr(8, 4) == "qt  " ? "mov" : "mp4";
  }
  // QuickTime movies written before the file-type box existed open with one of these atoms.
  for (const std::string_view atom : {"moov", "mdat", "wide", "free", "skip"}) {
    if (box == atom) {
      return "mov";
    }
  }
  return std::nullopt;
}

core::Result<std::string_view> input_demuxer(const std::filesystem::path& input) {
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return core::err(fmt::format("failed to read input {}: {}", core::path_to_string(input),
                                 core::os_error_text(errno)));
  }
  char head[12] = {};
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      ::close(fd);
      return core::err(fmt::format("failed to read input {}: {}", core::path_to_string(input),
                                   core::os_error_text(error)));
    }
  }
  ::close(fd);
  if (const auto demuxer = demuxer_for_signature(std::string_view(head, got))) {
    return *demuxer;
  }
  return core::err(
      fmt::format("input is not an MP4 or QuickTime movie: {}", core::path_to_string(input)));
}

} // namespace zorlan::pet_assets::video_key
