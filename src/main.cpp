// The tarvik executable: one case per run, driven by its flow file.
#include "run/runcase.hpp"

int main(int argc, char** argv) { return tarvik::run_main(argc, argv); }
