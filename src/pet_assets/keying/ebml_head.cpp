/*
 * Reads EBML element headers and payloads from the start of a file, keeping two limits apart:
 * file_size_ says what can exist, head_.size() what was read. element_at locates an element
 * through read_vint, and the value methods then fetch its bytes through payload. An element may be
 * located although its payload lies beyond the bytes read; just fetching it fails. The head is
 * held as a view, so the caller's buffer must outlive the object.
 */
#include "pet_assets/keying/ebml_head.h"

#include "core/text.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorlan::pet_assets::video_key {

// Cutting the head to file_size keeps head_.size() at or below file_size_, which the order of
// tests in read_vint relies on.
EbmlHead::EbmlHead(std::string_view head, std::uint64_t file_size)
    : head_(head.substr(0,
                        static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), file_size)))),
      file_size_(file_size) {}

core::Result<EbmlElement> EbmlHead::element_at(std::uint64_t at, std::uint64_t parent_end) const {
  EbmlElement element;
  element.offset = at;
  std::uint64_t position = at;
  // read_vint moves position along: after this call it stands on the size, after the next on the
  // payload.
  const core::Result<std::uint64_t> id = read_vint(position, 4, true, "ID");
  if (!id) {
    return core::err(id.error());
  }
  element.id = static_cast<std::uint32_t>(*id);
  const std::uint64_t size_at = position;
  const core::Result<std::uint64_t> size = read_vint(position, 8, false, "size");
  if (!size) {
    return core::err(size.error());
  }
  // All value bits set: a live stream's "until the parent ends", which a finished file never
  // needs.
  const std::uint64_t width = position - size_at;
  // A size of n bytes has 7n value bits. The single byte 0xFF leaves 127, which equals (1 << 7) -
  // 1 and so means unknown. At 8 bytes the shift is 56, still within 64 bits.
  if (*size == (std::uint64_t{1} << (7 * width)) - 1) {
    return core::err(
        fmt::format("element {:X} at byte {} has an unknown size", element.id, element.offset));
  }
  element.data = position;
  element.size = *size;
  // The first test keeps the subtraction from going below zero. Comparing against the remaining
  // room avoids a sum that could wrap, and makes end() sound for elements returned from here.
  if (element.data > parent_end || element.size > parent_end - element.data) {
    return core::err(fmt::format("element {:X} at byte {} runs past the end of {}", element.id,
                                 element.offset,
                                 parent_end == file_size_ ? "the file" : "its parent"));
  }
  return element;
}

core::Result<std::uint64_t> EbmlHead::unsigned_value(const EbmlElement& element) const {
  // A ninth byte would push the top one out of the 64-bit value. An empty payload is allowed and
  // gives 0.
  if (element.size > 8) {
    return core::err(fmt::format("integer element {:X} at byte {} is longer than 8 bytes",
                                 element.id, element.offset));
  }
  const core::Result<std::string_view> bytes = payload(element);
  if (!bytes) {
    return core::err(bytes.error());
  }
  std::uint64_t value = 0;
  for (const char c : *bytes) {
    // The cast stops a byte of 0x80 or more from being sign-extended over the higher bits. Bytes
    // 01 00 give 256.
    value = (value << 8) | static_cast<unsigned char>(c);
  }
  return value;
}

core::Result<std::string> EbmlHead::string_value(const EbmlElement& element) const {
  const core::Result<std::string_view> bytes = payload(element);
  if (!bytes) {
    return core::err(bytes.error());
  }
  std::string_view text = *bytes;
  // Trailing zeros alone are dropped; one inside the text stays, and a payload of nothing but
  // zeros becomes empty.
  while (!text.empty() && text.back() == '\0') {
    text.remove_suffix(1);
  }
  return core::utf8_lossy(text);
}

core::Result<std::string_view> EbmlHead::payload(const EbmlElement& element) const {
  // Expects an element from element_at, whose end is known not to wrap. Past this test both casts
  // fit, since the head is in memory.
  if (element.end() > head_.size()) {
    return core::err(beyond_head());
  }
  return head_.substr(static_cast<std::size_t>(element.data),
                      static_cast<std::size_t>(element.size));
}

// A variable-length integer of at most `max_width` bytes at `position`, which moves past it.
// IDs keep their length marker; sizes lose it.
core::Result<std::uint64_t> EbmlHead::read_vint(std::uint64_t& position, int max_width,
                                                bool keep_marker, std::string_view what) const {
  const std::uint64_t start = position;
  const auto ends_inside = [&] {
    return core::err(fmt::format("the file ends inside an element header at byte {}", start));
  };
  // The file's end is tested before the head's, so a truncated file and a head that was read too
  // short get different texts.
  if (start >= file_size_) {
    return ends_inside();
  }
  if (start >= head_.size()) {
    return core::err(beyond_head());
  }
  const auto first = static_cast<unsigned char>(head_[static_cast<std::size_t>(start)]);
  int width = 1;
  // The leading zero bits give the width: 0x1A is 00011010, so 4 bytes. A first byte of 0x00 has
  // no marker and runs past max_width, which is refused below.
  while (width <= max_width && (first & (0x80u >> (width - 1))) == 0) {
    ++width;
  }
  if (width > max_width) {
    return core::err(
        fmt::format("element {} longer than {} bytes at byte {}", what, max_width, start));
  }
  const std::uint64_t end = start + static_cast<std::uint64_t>(width);
  if (end > file_size_) {
    return ends_inside();
  }
  if (end > head_.size()) {
    return core::err(beyond_head());
  }
  // For the bytes 42 86 the width is 2 and the mask 0x3F: without the marker the value is 0x0286,
  // with it 0x4286.
  std::uint64_t value = keep_marker ? first : first & ((0x80u >> (width - 1)) - 1);
  for (std::uint64_t i = start + 1; i < end; ++i) {
    value = (value << 8) | static_cast<unsigned char>(head_[static_cast<std::size_t>(i)]);
  }
  // Moved only on success; a failed read leaves position where it was.
  position = end;
  return value;
}

std::string EbmlHead::beyond_head() const {
  return fmt::format("the header runs past the first {} bytes read", head_.size());
}

} // namespace zorlan::pet_assets::video_key
