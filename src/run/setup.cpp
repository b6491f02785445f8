// Set-up of the data model: surfaces, geometry, influence matrices and system arrays.
#include "run/mainprog.hpp"

namespace tarvik {

void setup_data_model() {}

}  // namespace tarvik
