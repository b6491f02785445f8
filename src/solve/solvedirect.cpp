// Direct resolution of the linear doublet system of non-lifting bodies: no
// Kutta unknown, no wake doublet and no iteration, only x = A^-1 b by the
// LU factors of A.
#include "solve/solvedirect.hpp"

#include <vector>

#include "run/state.hpp"

namespace tarvik {

namespace {

// Doublets of the image bodies: the mirror of body p carries s x its doublets
// on the matching panels (s = -1 for the antisymmetric problem).
void mirror_image_doublets() {
  const double s = cfg.isAntiSym == 1 ? -1.0 : 1.0;
  for (int m = state.firstImage; m <= state.lastImage; ++m) {
    const int p = m - state.firstImage + 1;
    const Body& body = sys.bodies(p);
    Body& image = sys.bodies(m);
    for (int j = 1; j <= body.nPanels; ++j) image.panels(sys.imagePanel(p, j)).mu = s * body.panels(j).mu;
  }
}

}  // namespace

void SOLVEDIRECT(int N, int, LUFactors& globMatLU, const DArray& rhs) {
  std::vector<double> x(rhs.data(), rhs.data() + N);
  solve_lu(globMatLU, x.data());
  // The free-surface part starts after the body panels counted body by body.
  std::size_t c = 0;
  for (int i = 1; i <= cfg.nBodies; ++i) {
    Body& b = sys.bodies(i);
    for (int j = 1; j <= b.nPanels; ++j) b.panels(j).mu = x[c++];
  }
  if (cfg.isFS == 1 || cfg.isFS == 4 || cfg.isFS == 5) {
    Body& fs = sys.bodies(cfg.nBodies + 1);
    for (int k = 1; k <= fs.nPanels; ++k) fs.panels(k).sigma = x[c++];
  }
  if (cfg.isDB == 1) mirror_image_doublets();
}

}  // namespace tarvik
