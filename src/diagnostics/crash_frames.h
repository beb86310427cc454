#pragma once

// The frames of the application's own crash reports name a module, an offset into it and the
// module's build id, never an address: position-independent code loads at a new address every
// run, so only this form lets two reports of one crash match. Names are looked up when a
// report is read, never in the signal handler.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::diagnostics {

// NT_GNU_BUILD_ID in a block of ELF notes; async-signal-safe (no allocation, no calls). Sets
// `id` and `size` and answers true when found within the block.
inline bool find_gnu_build_id(const unsigned char* notes, std::size_t notes_size,
                              const unsigned char** id, std::size_t* size) {
  constexpr std::uint32_t kBuildIdType = 3;
  std::size_t at = 0;
  while (notes_size - at >= 12) {
    std::uint32_t header[3];
    __builtin_memcpy(header, notes + at, sizeof header);
    const std::size_t name_size = (static_cast<std::size_t>(header[0]) + 3) & ~std::size_t{3};
    const std::size_t desc_size = (static_cast<std::size_t>(header[1]) + 3) & ~std::size_t{3};
    at += 12;
    if (name_size > notes_size - at || desc_size > notes_size - at - name_size) {
      return false;
    }
    if (header[2] == kBuildIdType && header[0] == 4 && notes[at] == 'G' && notes[at + 1] == 'N' &&
        notes[at + 2] == 'U' && notes[at + 3] == '\0') {
      *id = notes + at + name_size;
      *size = header[1];
      return true;
    }
    at += name_size + desc_size;
  }
  return false;
}

// One frame line as the crash handler writes it: "<index> <module> +0x<offset> <build id>".
struct ModuleFrame {
  unsigned index = 0;
  std::string module;
  std::uint64_t offset = 0;
  std::string build_id; // lower-case hex; empty when the module has none
};

// White space between the fields may be any run; anything else is not a module frame.
std::optional<ModuleFrame> parse_module_frame(std::string_view line);

// "function + 0x<delta>" for a frame whose module, with that build id, is loaded in this
// process (the same build): read from the module's symbol table. Frames after the first hold
// return addresses, so they are looked up one byte earlier.
std::optional<std::string> frame_function(const ModuleFrame& frame);

// The summary's text of a frame: index, module, the function when known, then the offset and
// the start of the build id.
std::string describe_frame(const ModuleFrame& frame, const std::optional<std::string>& function);

} // namespace zorlan::diagnostics
