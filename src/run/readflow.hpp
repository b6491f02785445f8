// The flow file reader: the configuration of the run, the body array and the
// per-body entries, the checks on the combination of entries, the derived
// values and the case summary.
#pragma once

namespace tarvik {

// Reads paths.flowFile in two passes (the keys that size the body array, then
// every other key), allocates sys.bodies, checks the entries, derives the
// dependent values and prints the summary. Every fault of the file is an
// error stop with its own message.
void READFLOW();

}  // namespace tarvik
