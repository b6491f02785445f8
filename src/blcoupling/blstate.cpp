// The single instance of the boundary-layer coupling state.
#include "blcoupling/blstate.hpp"

namespace tarvik {

BLState blState;

}  // namespace tarvik
