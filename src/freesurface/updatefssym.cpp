// Implicit time step of the free-surface elevation and potential linearised
// about the symmetric double-body flow, in its live second-order form and
// two first-order alternatives.
#include "freesurface/updatefssym.hpp"

#include <vector>

#include "freesurface/dbstencil.hpp"
#include "freesurface/fsstencil.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

using dbfs::Grid;

// Iteration 1: D = 1/dt + advection of the order, K = D + diag(d); both factored.
void build_operators(const Grid& g, int order, const std::vector<double>& d, BandLU& dynInv, BandLU& kinInv) {
  const BandMatrix D = dbfs::implicit_operator(g, order);
  BandMatrix K = D;
  for (int p = 1; p <= g.nfs; ++p) K(p, p) += d[p - 1];
  dbfs::invert_operators(g, D, K, dynInv, kinInv);
}

// Elevation from the kinematic condition, then the potential from the
// dynamic one with the elevation just stored. elevationTerm holds -d etaDB
// per panel, or is empty.
void step_conditions(const Grid& g, const std::vector<double>& elevationTerm, const BandLU& dynInv,
                     const BandLU& kinInv) {
  std::vector<double> bK(g.nfs), bD(g.nfs);
  for (int p = 1; p <= g.nfs; ++p) {
    const Panel& q = g.panel(p);
    bK[p - 1] = q.etaOld1 / cfg.dt - q.sigma + (elevationTerm.empty() ? 0.0 : elevationTerm[p - 1]);
  }
  dbfs::scatter(g, &Panel::etaFS, dbfs::solve(kinInv, bK));
  for (int p = 1; p <= g.nfs; ++p) {
    const Panel& q = g.panel(p);
    bD[p - 1] = dbfs::kinetic(q) - 9.81 * q.etaFS + q.muOld1 / cfg.dt;
  }
  dbfs::scatter(g, &Panel::mu, dbfs::solve(dynInv, bD));
}

std::vector<double> elevation_term(const Grid& g, const std::vector<double>& d, bool withPotentialRate) {
  const std::vector<double> etaDB = dbfs::base_elevation(g, withPotentialRate);
  std::vector<double> t(g.nfs);
  for (int p = 0; p < g.nfs; ++p) t[p] = -d[p] * etaDB[p];
  return t;
}

}  // namespace

void UPDATEFSSYM(int iter, int /*nfs*/, BandLU& dynInv, BandLU& kinInv) {
  const Grid g = dbfs::grid("UPDATEFSSYM");
  const std::vector<double> d = dbfs::divergence(g);
  if (iter == 1) build_operators(g, 2, d, dynInv, kinInv);
  const fs::Iterate before = fs::save_iterate(*g.body);
  step_conditions(g, elevation_term(g, d, false), dynInv, kinInv);
  fs::relax_iterate(*g.body, iter, before, cfg.dt);
}

void UPDATEFSSYM2(int iter, int /*nfs*/, BandLU& dynInv, BandLU& kinInv) {
  const Grid g = dbfs::grid("UPDATEFSSYM2");
  if (iter == 1) build_operators(g, 1, dbfs::divergence(g), dynInv, kinInv);
  step_conditions(g, {}, dynInv, kinInv);
}

void UPDATEFSSYM3(int iter, int /*nfs*/, BandLU& dynInv, BandLU& kinInv) {
  const Grid g = dbfs::grid("UPDATEFSSYM3");
  const std::vector<double> d = dbfs::divergence(g);
  if (iter == 1) build_operators(g, 1, d, dynInv, kinInv);
  step_conditions(g, elevation_term(g, d, true), dynInv, kinInv);
}

}  // namespace tarvik
