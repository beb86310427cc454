#include "pet_assets/keying/movie_duration.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::pet_assets::video_key {
namespace {

// Real movies hold a handful of top-level boxes and put "mvhd" first in "moov"; a file that
// needs more steps than this is not one the back end made.
constexpr int kMaxBoxesPerLevel = 64;
constexpr std::uint32_t kUnknownDuration32 = 0xFFFFFFFF;
constexpr std::uint64_t kUnknownDuration64 = 0xFFFFFFFFFFFFFFFF;

std::uint64_t big_endian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

struct Box {
  std::array<char, 4> type{};
  std::uint64_t payload = 0; // offset of the payload
  std::uint64_t end = 0;     // offset just past the box
};

class MovieFile {
public:
  explicit MovieFile(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      const std::streamoff size = in_.tellg();
      size_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
  }

  std::uint64_t size() const { return size_; }

  bool read(std::uint64_t at, unsigned char* into, std::uint64_t count) {
    if (!in_ || at > size_ || count > size_ - at) {
      return false;
    }
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return static_cast<std::uint64_t>(in_.gcount()) == count;
  }

  // The box whose header starts at `at`; it must end by `parent_end`.
  std::optional<Box> box_at(std::uint64_t at, std::uint64_t parent_end) {
    unsigned char header[16];
    if (parent_end - at < 8 || !read(at, header, 8)) {
      return std::nullopt;
    }
    Box box;
    std::copy(header + 4, header + 8, box.type.begin());
    std::uint64_t size = big_endian(header, 4);
    box.payload = at + 8;
    if (size == 1) { // a 64-bit size follows the type
      if (parent_end - at < 16 || !read(at + 8, header + 8, 8)) {
        return std::nullopt;
      }
      size = big_endian(header + 8, 8);
      box.payload = at + 16;
    } else if (size == 0) { // runs to the end of its parent
      size = parent_end - at;
    }
    if (size < box.payload - at || size > parent_end - at) {
      return std::nullopt;
    }
    box.end = at + size;
    return box;
  }

  // The first child of type `type` among the boxes from `from` to `to`.
  std::optional<Box> find(std::string_view type, std::uint64_t from, std::uint64_t to) {
    std::uint64_t at = from;
    for (int step = 0; step < kMaxBoxesPerLevel && at < to; ++step) {
      const std::optional<Box> box = box_at(at, to);
      if (!box) {
        return std::nullopt;
      }
      if (std::string_view(box->type.data(), box->type.size()) == type) {
        return box;
      }
      at = box->end;
    }
    return std::nullopt;
  }

private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

} // namespace

std::optional<double> movie_duration_seconds(const std::filesystem::path& movie) {
  MovieFile file(movie);
  const std::optional<Box> moov = file.find("moov", 0, file.size());
  if (!moov) {
    return std::nullopt;
  }
  const std::optional<Box> mvhd = file.find("mvhd", moov->payload, moov->end);
  if (!mvhd) {
    return std::nullopt;
  }
  // Version and flags, then creation and modification times, the time scale and the duration:
  // 32-bit times and duration in version 0, 64-bit ones in version 1.
  unsigned char fields[32];
  if (mvhd->end - mvhd->payload < 4 || !file.read(mvhd->payload, fields, 4)) {
    return std::nullopt;
  }
  const int version = fields[0];
  const std::uint64_t length = version == 1 ? 32 : version == 0 ? 20 : 0;
  if (length == 0 || mvhd->end - mvhd->payload < length ||
      !file.read(mvhd->payload, fields, length)) {
    return std::nullopt;
  }
  std::uint64_t time_scale = 0;
  std::uint64_t duration = 0;
  if (version == 1) {
    time_scale = big_endian(fields + 20, 4);
    duration = big_endian(fields + 24, 8);
    if (duration == kUnknownDuration64) {
      return std::nullopt;
    }
  } else {
    time_scale = big_endian(fields + 12, 4);
    duration = big_endian(fields + 16, 4);
    if (duration == kUnknownDuration32) {
      return std::nullopt;
    }
  }
  if (time_scale == 0) {
    return std::nullopt;
  }
  return static_cast<double>(duration) / static_cast<double>(time_scale);
}

} // namespace zorlan::pet_assets::video_key
