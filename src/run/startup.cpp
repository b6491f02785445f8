// Start-up of a run: command line and log file, status "running", banner,
// flow file and meshes.
#include <string>
#include <vector>

#include "run/mainprog.hpp"
#include "run/messages.hpp"
#include "run/readcmdline.hpp"
#include "run/writebanner.hpp"

namespace tarvik {

void startup(int argc, char** argv) {
  READCMDLINE(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  WRITESTATUS(-1);
  WRITEBANNER();
}

}  // namespace tarvik
