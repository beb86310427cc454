// A child process for the device tests. "--recognise-text …" reads a document as the
// application's own text recognition child does; "write FOLDER" writes and copies into FOLDER,
// granted, until it is killed, printing a line before each change so the test knows one is under
// way.

#include "device/change_tools.h"
#include "device/confinement.h"
#include "device/text_recognition_child.h"

#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace zorlan::device;

int write_until_killed(const std::string& folder) {
  const Confinement confinement({*folder_as_it_is(folder)}, {});
  const std::string big(std::size_t{4} << 20, 'x');
  for (unsigned i = 0;; ++i) {
    if (::write(STDOUT_FILENO, "go\n", 3) != 3) {
      return 1;
    }
    FsWriteArgs write;
    write.content = big;
    switch (i % 3) {
    case 0: // replacing a file
      write.path = folder + "/target.bin";
      write.overwrite = true;
      (void)device_fs_write(write, confinement);
      break;
    case 1: // a new file
      write.path = folder + "/new-" + std::to_string(i) + ".bin";
      (void)device_fs_write(write, confinement);
      break;
    default:
      (void)device_fs_copy({folder + "/target.bin", folder + "/copy.bin", true}, confinement);
      break;
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == kTextRecognitionArgument) {
    return run_text_recognition_child(argc, argv);
  }
  if (argc == 3 && std::string_view(argv[1]) == "write") {
    return write_until_killed(argv[2]);
  }
  return 2;
}
