#include "shell/shell_application.h"

int main(int argc, char** argv) {
  return zorlan::shell::run(argc, argv);
}
