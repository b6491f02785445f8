// Start-up of a run: command line, status file, banner, flow file and meshes.
#include "run/mainprog.hpp"

namespace tarvik {

void startup(int argc, char** argv) {
  (void)argc;
  (void)argv;
}

}  // namespace tarvik
