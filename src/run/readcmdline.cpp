// Command line and working folders: "flow=" names the flow file, whose folder
// becomes the working folder of every file of the run; "bl=" names the folder
// of the boundary-layer solver. The case name is pre-read from the flow file
// to name the log file, which then stays open for the whole run.
#include "run/readcmdline.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "run/flowgrammar.hpp"
#include "run/folderlock.hpp"
#include "run/inputfiles.hpp"
#include "run/listread.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

// A text composed in a line of n characters: padded with blanks to n, kept
// whole when longer.
std::string padded(const std::string& text, std::size_t n) {
  return text.size() >= n ? text : text + std::string(n - text.size(), ' ');
}

const char* const kNotFound =
    "Input file flow.dat not found ! Put the flow.dat file and the executable in the same folder or use "
    "argument 'flow='";
const char* const kOpenError = "Error when opening flow.dat";

// A refusal on the screen alone that writes no status: the folder's status
// file (and every other file of it) belongs to another run, or to a folder
// of devices.
[[noreturn]] void refuse_without_status(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
  throw RunStop{10, text};
}

// Errors met before the log exists: one line on the screen, preceded by one
// blank, status 10 in the working folder known now (unless another run holds
// that folder), and the stop.
[[noreturn]] void argument_error(const std::string& text) {
  if (take_case_folder() == LockResult::Busy || !input_named_by(status_path()).empty())
    refuse_without_status(" " + text);
  stop_run(" " + text, StopText::Screen);
}

// True when folder is the folder of devices or lies in it.
bool in_device_folder(const std::string& folder) {
  std::error_code ec;
  const std::string dir = std::filesystem::weakly_canonical(folder, ec).string();
  return !ec && (dir == "/dev" || dir.rfind("/dev/", 0) == 0);
}

// Either slash separates folders in a path given on the command line.
std::string with_slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// 2. Argument scan: the first empty argument ends it; a later argument of the
// same kind replaces an earlier one.
void scan_arguments(const std::vector<std::string>& args) {
  for (const std::string& raw : args) {
    const std::string arg = rtrim(raw);
    if (arg.empty()) break;
    if (arg.compare(0, 5, "flow=") == 0) {
      if (arg.size() <= 5) argument_error("Argument error: path for the flow file is missing");
      paths.flowFile = with_slashes(arg.substr(5));
      add_input_file(paths.flowFile);
      const auto d = paths.flowFile.find_last_of('/');
      if (d != std::string::npos) paths.workDir = paths.flowFile.substr(0, d + 1);
    } else if (arg.compare(0, 3, "bl=") == 0) {
      if (arg.size() <= 3) argument_error("Argument error: path for the BL folder is missing");
      paths.blDir = with_slashes(arg.substr(3));
      if (paths.blDir.back() != paths.pathSep) paths.blDir += paths.pathSep;
    } else {
      argument_error(padded("Error : unrecognized argument '" + arg + "'", 80));
    }
  }
}

// 5. Pre-read of the case name with the box grammar of the flow file: the
// last "Name" entry whose separator line is in place wins. The mesh file of
// every "Body j: Mesh" entry is taken among the inputs, so that neither the
// log nor the status file, written before the flow file is read, can be one.
// False (after the message) when the file cannot be opened or read.
bool preread_case_name(std::string& caseName) {
  if (!std::ifstream(paths.flowFile)) {
    WRITEMSG(kOpenError);
    return false;
  }
  LineSource src;
  if (!src.load(paths.flowFile)) {
    WRITEMSG("Error when reading flow.dat");
    return false;
  }
  std::string line, key;
  while (src.next(line)) {
    if (!is_box_opening(line) || !src.next(line)) continue;
    if (!box_key(line, key)) continue;
    const bool mesh =
        key.rfind("Body ", 0) == 0 && key.size() > 6 && key.compare(key.size() - 6, 6, ": Mesh") == 0;
    if (key != "Name" && !mesh) continue;
    if (!src.next(line) || !is_box_separator(line)) continue;
    if (mesh) {
      if (src.next(line) && !rtrim(ltrim(line)).empty())
        add_input_file(paths.workDir + rtrim(ltrim(line)).substr(0, 100));
      continue;
    }
    std::string name = caseName;
    if (list_read(src, {&name}) == ListStatus::Ok) caseName = ltrim(name).substr(0, 100);
  }
  return true;
}

// 6. The log file: working folder, case name, ".log". Folder separators in
// the name are read as part of the name, so the log stays in the working folder.
void open_case_log(const std::string& caseName) {
  std::string name = rtrim(caseName);
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  paths.logFile = paths.workDir + name + ".log";
  const std::string input = input_named_by(paths.logFile);
  if (!input.empty())
    stop_run("Error ! The log file " + paths.logFile + " is the input file " + input +
                 " of this run: the run stops and leaves it as it is.",
             StopText::Screen);
  std::string why;
  if (!open_log(paths.logFile, &why))
    stop_run("Error ! Cannot create the log file " + paths.logFile + ": " + why + ".", StopText::Screen);
}

}  // namespace

void READCMDLINE(const std::vector<std::string>& args) {
  // 1. Defaults.
  paths.flowFile = "flow.dat";
  paths.workDir = std::string(".") + paths.pathSep;
  paths.blDir = std::string(".") + paths.pathSep;
  paths.inputFiles.clear();
  scan_arguments(args);

  namespace fs = std::filesystem;
  std::error_code ec;
  const bool found = fs::exists(paths.flowFile, ec);
  // Only a regular file is a flow file: a FIFO would be waited on for ever
  // and a device or folder read without end. A flow path in the folder of
  // devices (/dev/null, /dev/stdin) would make that system folder the
  // working folder, where a run must write nothing, not even its status file
  // or its lock.
  const bool regular = fs::is_regular_file(paths.flowFile, ec);
  if (!regular && in_device_folder(paths.workDir))
    refuse_without_status(found ? kOpenError : " " + std::string(kNotFound));

  // The run takes its case folder for itself: a second run there would mix
  // its status, log, histories and results with those of the first.
  if (take_case_folder() == LockResult::Busy)
    refuse_without_status("Error ! Another run of Tarvik is using the case folder " + paths.workDir +
                          "; this run is refused and leaves the files of that run as they are.");

  // 4. The flow file must exist, and be a regular file; refused before anything opens it.
  if (!found) argument_error(kNotFound);
  if (!regular) stop_run(kOpenError);

  std::string caseName = "Computation_1";
  const bool preread = preread_case_name(caseName);
  // The status file, written from now on, must not be an input: the refusal
  // writes none.
  const std::string statusInput = input_named_by(status_path());
  if (!statusInput.empty())
    refuse_without_status("Error ! The status file " + status_path() + " is the input file " + statusInput +
                          " of this run: the run is refused and leaves it as it is.");
  if (!preread) return;  // the flow-file reader stops on the same failure
  open_case_log(caseName);

  // 7. Confirmation on the screen and in the log.
  WRITEMSG(padded("Flow file location taken from command line argument: " + paths.flowFile, 80));
  WRITEMSG(padded("Working directory is set to: " + paths.workDir, 80));
}

}  // namespace tarvik
