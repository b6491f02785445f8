// Flow files for the reader and run tests: boxed entries, a minimal case, a
// run of READFLOW on a file in a scratch folder with the screen captured, and
// the numeric rows of a result file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/readflow.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "testutil.hpp"

namespace tarvik::test {

// One boxed entry as users draw it.
inline std::string box(const std::string& key, const std::string& values) {
  return "++++++++++++++++++++++++++++++++\n++ " + key + " ++\n++++++++++++++++++++++++++++++++\n" + values +
         "\n";
}

// The required entries of a one-body case.
inline std::string minimal_flow() {
  return box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
         box("Free stream velocities", "10. 0. 0.") + box("Fluid density", "1025.") +
         box("Number of time steps", "100") + box("Time step value", "0.01");
}

// The lines of a text file that hold numbers (a header line holds none),
// split into numbers.
inline std::vector<std::vector<double>> number_rows(const std::filesystem::path& p) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::vector<double> r;
    double v;
    while (ss >> v) r.push_back(v);
    if (!r.empty()) rows.push_back(r);
  }
  return rows;
}

struct FlowRun {
  bool stopped = false;
  std::string message;  // the stop's message
  std::string screen;   // everything written to the screen
};

// Writes text as flow.dat in dir and reads it with READFLOW.
inline FlowRun read_flow_text(const std::filesystem::path& dir, const std::string& text) {
  write_file(dir / "flow.dat", text);
  paths.workDir = dir.string() + "/";
  paths.flowFile = (dir / "flow.dat").string();
  FlowRun r;
  ::testing::internal::CaptureStdout();
  try {
    READFLOW();
  } catch (const RunStop& s) {
    r.stopped = true;
    r.message = s.message;
  }
  r.screen = ::testing::internal::GetCapturedStdout();
  return r;
}

}  // namespace tarvik::test
