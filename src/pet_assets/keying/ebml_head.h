#pragma once

// EBML elements (the building blocks of Matroska and WebM) over the first bytes of a file, read
// strictly: IDs of at most 4 bytes, sizes of at most 8, no unknown sizes, and no element that
// runs past its parent or the file. Positions are offsets into the file.

#include "core/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorlan::pet_assets::video_key {

struct EbmlElement {
  std::uint32_t id = 0;     // as written, length marker included
  std::uint64_t offset = 0; // of its ID
  std::uint64_t data = 0;   // of its payload
  std::uint64_t size = 0;   // of its payload

  std::uint64_t end() const { return data + size; }
};

class EbmlHead {
public:
  // `head` is the file's first bytes, of a file of `file_size` bytes.
  EbmlHead(std::string_view head, std::uint64_t file_size);

  // The element whose ID starts at `at`; its payload must end by `parent_end`.
  core::Result<EbmlElement> element_at(std::uint64_t at, std::uint64_t parent_end) const;

  // An unsigned integer element (at most 8 bytes, big-endian).
  core::Result<std::uint64_t> unsigned_value(const EbmlElement& element) const;
  // A string element, without the zero bytes that may pad it.
  core::Result<std::string> string_value(const EbmlElement& element) const;

private:
  core::Result<std::string_view> payload(const EbmlElement& element) const;
  core::Result<std::uint64_t> read_vint(std::uint64_t& position, int max_width, bool keep_marker,
                                        std::string_view what) const;
  std::string beyond_head() const;

  std::string_view head_;
  std::uint64_t file_size_;
};

// Calls `visit(child)` for each child of `parent` in order while it answers true; a child that
// cannot be read, or an error from `visit`, ends the walk with that error.
template <class Visit>
core::Status each_child(const EbmlHead& head, const EbmlElement& parent, Visit visit) {
  for (std::uint64_t at = parent.data; at < parent.end();) {
    const core::Result<EbmlElement> child = head.element_at(at, parent.end());
    if (!child) {
      return core::err(child.error());
    }
    const core::Result<bool> more = visit(*child);
    if (!more) {
      return core::err(more.error());
    }
    if (!*more) {
      return {};
    }
    at = child->end();
  }
  return {};
}

} // namespace zorlan::pet_assets::video_key
