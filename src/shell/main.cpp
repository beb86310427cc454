#include "device/text_recognition_child.h"
#include "shell/shell_application.h"

#include <string_view>

int main(int argc, char** argv) {
  // Text recognition reads untrusted documents in a child of its own, before anything else starts.
  if (argc > 1 && std::string_view(argv[1]) == zorlan::device::kTextRecognitionArgument) {
    return zorlan::device::run_text_recognition_child(argc, argv);
  }
  return zorlan::shell::run(argc, argv);
}
