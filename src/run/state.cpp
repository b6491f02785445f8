// The single instances of the module state and their reset.
#include "run/state.hpp"

#include "blcoupling/blstate.hpp"
#include "run/folderlock.hpp"
#include "run/messages.hpp"

namespace tarvik {

Config cfg;
Paths paths;
RunState state;
SystemArrays sys;

void reset_state() {
  close_log();
  release_case_folder();
  cfg = Config{};
  paths = Paths{};
  state = RunState{};
  sys = SystemArrays{};
  blState.reset();
}

std::string msg_line(const std::string& text) {
  std::string s = text.substr(0, 100);
  s.resize(100, ' ');
  return s;
}

}  // namespace tarvik
