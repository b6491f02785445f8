// The body array of a case: the real bodies, the free-surface grid and the
// image bodies, sized from the flow file's first pass.
#include "run/bodylayout.hpp"

#include "run/state.hpp"

namespace tarvik {

void size_body_arrays() {
  std::int64_t n = static_cast<std::int64_t>(cfg.nBodies) * (cfg.isDB == 1 ? 2 : 1) + (cfg.isFS != 0 ? 1 : 0);
  sys.bodies.allocate(n < 1 ? 0 : n);
  for (int j = 1; j <= cfg.nBodies && j <= n; ++j) {
    Body& b = sys.bodies(j);
    b.translation = Vec3();
    b.rotation = Vec3();
    b.rotationCenter = Vec3();
    b.isLifting = 1;
  }
}

}  // namespace tarvik
