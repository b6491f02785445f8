// The flow file reader: the configuration of the run, the body array and the
// per-body entries, the checks on the combination of entries, the derived
// values and the case summary.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

// Reads paths.flowFile in two passes (the keys that size the body array, then
// every other key), allocates sys.bodies, checks the entries, derives the
// dependent values and prints the summary. Every fault of the file is an
// error stop with its own message.
void READFLOW();

// The key texts that READFLOW acts upon, as its tables hold them (trailing
// blanks included, which the reading ignores): the global keys, and the
// sub-keys that follow "Body j" and one separator character.
struct FlowKeyTexts {
  std::vector<std::string> global;
  std::vector<std::string> body;
};
FlowKeyTexts flow_key_texts();

}  // namespace tarvik
