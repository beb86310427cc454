/*
 * Reads the module frames of a crash report and finds the function each one lies in. A parsed
 * frame is matched by build id against the modules loaded in this process; the match gives a file
 * and a base, and the file's ELF symbol tables give the name. Anything that does not fit ends in
 * an empty optional, and the description then falls back to the bare offset.
 */
#include "diagnostics/crash_frames.h"

#include <charconv>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <link.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace zorlan::diagnostics {

namespace {

// Bounds what a damaged section header can make the lookup allocate; a larger table is skipped.
constexpr std::size_t kMaxSymbolTable = 64 * 1024 * 1024;
constexpr std::size_t kMaxName = 4096;

// Takes the word off the front of `text`, so successive calls walk the line: "  0 app" gives "0"
// and leaves " app". An empty result means that nothing was left.
std::string_view next_word(std::string_view& text) {
  const auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  text.remove_prefix(start);
  const auto end = text.find_first_of(" \t");
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  return word;
}

// True for an empty text too, which lets a frame without a build id through the parser.
bool is_lower_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string hex_of(const unsigned char* bytes, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

// A module of this process: where its file is and how its offsets become symbol values.
struct LoadedModule {
  std::string path;
  std::uint64_t first_segment = 0; // the page the first loaded segment starts on
};

struct ModuleSearch {
  std::string_view build_id;
  std::optional<LoadedModule> found;
};

// Callback of dl_iterate_phdr: 0 goes on to the next module, any other value ends the walk.
int match_module(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  std::optional<std::uint64_t> first_load;
  std::string id;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD && !first_load) {
      // Rounded down to the page, as the frame's offset is added to it later: with 4096-byte pages
      // 0x1040 becomes 0x1000.
      first_load = header.p_vaddr & ~static_cast<std::uint64_t>(::getpagesize() - 1);
    }
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    // A module can have several note segments; the first one that yields an id settles it.
    if (header.p_type == PT_NOTE && id.empty() &&
        find_gnu_build_id(reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr),
                          header.p_memsz, &bytes, &size)) {
      id = hex_of(bytes, size);
    }
  }
  if (id.empty() || id != search->build_id || !first_load) {
    return 0;
  }
  // The program itself has no name here.
  const std::string path = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0'
                               ? std::string(info->dlpi_name)
                               : std::string("/proc/self/exe");
  search->found = LoadedModule{path, *first_load};
  return 1;
}

// All or nothing: short reads are continued, while an error or the end of the file gives false.
bool read_at(int fd, void* target, std::size_t size, std::uint64_t at) {
  auto* bytes = static_cast<char*>(target);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(at + done));
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

// Reads at most kMaxName bytes and never past the string table: in a table of 100 bytes, a name at
// 90 gets 10. The text is then cut at its first NUL; an empty name counts as none.
std::optional<std::string> read_name(int fd, const Elf64_Shdr& strings, std::uint32_t at) {
  if (at >= strings.sh_size) {
    return std::nullopt;
  }
  std::string name(std::min<std::uint64_t>(kMaxName, strings.sh_size - at), '\0');
  if (!read_at(fd, name.data(), name.size(), strings.sh_offset + at)) {
    return std::nullopt;
  }
  name.resize(std::strlen(name.c_str()));
  if (name.empty()) {
    return std::nullopt;
  }
  return name;
}

// A name that is not a mangled C++ one, such as a plain C function's, comes back unchanged. The
// demangler allocates with malloc, hence std::free.
std::string demangled(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && out ? std::string(out.get()) : name;
}

// The function symbol of a 64-bit ELF file that covers `value`: the full symbol table when the
// file has one, the dynamic one otherwise.
std::optional<std::string> function_in_file(const std::string& path, std::uint64_t value) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  Elf64_Ehdr header{};
  // The entry size must match because the section headers are read straight into an array of
  // Elf64_Shdr.
  if (file.fd < 0 || !read_at(file.fd, &header, sizeof header, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0) {
    return std::nullopt;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!read_at(file.fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) {
    return std::nullopt;
  }
  // The dynamic table is also searched when the full one has no function covering `value`.
  for (const std::uint32_t wanted : {std::uint32_t{SHT_SYMTAB}, std::uint32_t{SHT_DYNSYM}}) {
    for (const Elf64_Shdr& table : sections) {
      // sh_link is the index of the string table with the symbols' names and is used as an index
      // below, so it must lie within the sections.
      if (table.sh_type != wanted || table.sh_link >= sections.size() ||
          table.sh_entsize != sizeof(Elf64_Sym) || table.sh_size > kMaxSymbolTable) {
        continue;
      }
      std::vector<Elf64_Sym> symbols(table.sh_size / sizeof(Elf64_Sym));
      if (!read_at(file.fd, symbols.data(), symbols.size() * sizeof(Elf64_Sym), table.sh_offset)) {
        continue;
      }
      for (const Elf64_Sym& symbol : symbols) {
        const int type = ELF64_ST_TYPE(symbol.st_info);
        // The range is half open, and the subtraction cannot wrap after the comparison before it.
        // A symbol at 0x1200 of size 0x40 covers 0x1234, giving "+ 0x34", but not 0x1240.
        if ((type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_size != 0 &&
            symbol.st_value <= value && value - symbol.st_value < symbol.st_size) {
          const auto name = read_name(file.fd, sections[table.sh_link], symbol.st_name);
          if (!name) {
            return std::nullopt;
          }
          return fmt::format("{} + 0x{:x}", demangled(*name), value - symbol.st_value);
        }
      }
    }
  }
  return std::nullopt;
}

} // namespace

std::optional<ModuleFrame> parse_module_frame(std::string_view line) {
  ModuleFrame frame;
  const std::string_view index = next_word(line);
  const std::string_view module = next_word(line);
  const std::string_view offset = next_word(line);
  const std::string_view build_id = next_word(line);
  // A length of 3 is "+0x" without digits, and a fifth word rejects the line.
  if (index.empty() || module.empty() || !offset.starts_with("+0x") || offset.size() == 3 ||
      !next_word(line).empty() || !is_lower_hex(build_id) || module.find('/') != module.npos) {
    return std::nullopt;
  }
  const auto index_end = index.data() + index.size();
  const auto offset_end = offset.data() + offset.size();
  // Each number must use up its whole field, so an index "12x" fails. The offset is parsed past
  // "+0x", since from_chars takes no prefix.
  if (std::from_chars(index.data(), index_end, frame.index).ptr != index_end ||
      std::from_chars(offset.data() + 3, offset_end, frame.offset, 16).ptr != offset_end) {
    return std::nullopt;
  }
  frame.module = std::string(module);
  frame.build_id = std::string(build_id);
  return frame;
}

std::optional<std::string> frame_function(const ModuleFrame& frame) {
  // Without a build id no module can match, and a later frame at offset 0 would wrap in the
  // subtraction below.
  if (frame.build_id.empty() || (frame.index > 0 && frame.offset == 0)) {
    return std::nullopt;
  }
  ModuleSearch search{frame.build_id, std::nullopt};
  ::dl_iterate_phdr(match_module, &search);
  if (!search.found) {
    return std::nullopt;
  }
  // A return address is the byte after the call, which may already belong to the next function.
  // Offset 0x500 is looked up as 0x4ff; with the first segment at 0x1000 that is symbol value
  // 0x14ff.
  const std::uint64_t offset = frame.index > 0 ? frame.offset - 1 : frame.offset;
  return function_in_file(search.found->path, search.found->first_segment + offset);
}

std::string describe_frame(const ModuleFrame& frame, const std::optional<std::string>& function) {
  // At most 16 digits; a shorter or empty id is taken as it is.
  const std::string_view id = std::string_view(frame.build_id).substr(0, 16);
  if (function) {
    // Shows the frame's own offset, while the delta inside `function` comes from the lookup one
    // byte earlier for frames after the first.
    return fmt::format("{} {} {} (+0x{:x} {})", frame.index, frame.module, *function, frame.offset,
                       id);
  }
  return fmt::format("{} {} +0x{:x} {}", frame.index, frame.module, frame.offset, id);
}

} // namespace zorlan::diagnostics
