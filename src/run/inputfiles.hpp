// The files a run reads (the flow file, the body meshes), and the check that
// keeps every file the run writes or removes off them: a result, the log or
// the status file named like an input would destroy it.
#pragma once

#include <string>

namespace tarvik {

// Adds path to the run's inputs (paths.inputFiles); a path already there is
// not added again.
void add_input_file(const std::string& path);

// The input that path names as a file, or empty: the same file under another
// name, through a link or a hard link (same device and inode); for a path not
// made yet, the same canonical folder and name.
std::string input_named_by(const std::string& path);

// The input that lies inside folder (which the run is about to empty), or empty.
std::string input_inside(const std::string& folder);

// Error stop, before anything is written, when the output path is one of
// the inputs; the message names both.
void refuse_input_overwrite(const std::string& path);

}  // namespace tarvik
