// Residual norms of the kinematic and dynamic free-surface conditions of the
// symmetric double-body model, evaluated on the state left by a solve with
// the operators rebuilt from the current base flow.
#include "freesurface/compfsressym.hpp"

#include <vector>

#include "freesurface/dbstencil.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

using dbfs::Grid;

// resEta, resPhi of the kinematic and dynamic residuals; source holds the
// per-panel base-flow elevation term d etaDB, or is empty.
void residuals(const Grid& g, int order, const std::vector<double>& d, const std::vector<double>& source,
               double& resEta, double& resPhi) {
  const BandMatrix A = dbfs::implicit_operator(g, order);
  BandMatrix K = A;
  for (int p = 1; p <= g.nfs; ++p) K(p, p) += d[p - 1];

  const std::vector<double> eta = dbfs::gather(g, &Panel::etaFS);
  std::vector<double> rK = dbfs::apply(K, eta);
  std::vector<double> rD = dbfs::apply(A, dbfs::gather(g, &Panel::mu));
  for (int p = 1; p <= g.nfs; ++p) {
    const Panel& q = g.panel(p);
    rK[p - 1] += (source.empty() ? 0.0 : source[p - 1]) + q.sigma - q.etaOld1 / cfg.dt;
    rD[p - 1] += 9.81 * eta[p - 1] - dbfs::kinetic(q) - q.muOld1 / cfg.dt;
  }
  resEta = dbfs::norm2(rK);
  resPhi = dbfs::norm2(rD);
}

std::vector<double> source_term(const Grid& g, const std::vector<double>& d, bool withPotentialRate) {
  const std::vector<double> etaDB = dbfs::base_elevation(g, withPotentialRate);
  std::vector<double> s(g.nfs);
  for (int p = 0; p < g.nfs; ++p) s[p] = d[p] * etaDB[p];
  return s;
}

}  // namespace

void COMPFSRESSYM(double& resEta, double& resPhi) {
  const Grid g = dbfs::grid("COMPFSRESSYM");
  const std::vector<double> d = dbfs::divergence(g);
  residuals(g, 2, d, source_term(g, d, true), resEta, resPhi);
}

void COMPFSRESSYM2(double& resEta, double& resPhi) {
  const Grid g = dbfs::grid("COMPFSRESSYM2");
  const std::vector<double> d = dbfs::divergence(g);
  residuals(g, 1, d, source_term(g, d, false), resEta, resPhi);
}

void COMPFSRESSYM3(double& resEta, double& resPhi) {
  const Grid g = dbfs::grid("COMPFSRESSYM3");
  residuals(g, 1, dbfs::divergence(g), {}, resEta, resPhi);
}

}  // namespace tarvik
