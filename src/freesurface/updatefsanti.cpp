// Implicit time step of the free-surface elevation and potential linearised
// about the antisymmetric double-body flow: the live third-order form and
// its first- and second-order alternatives.
#include "freesurface/updatefsanti.hpp"

#include <functional>
#include <vector>

#include "freesurface/dbstencil.hpp"
#include "freesurface/fsstencil.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

using dbfs::Axis;
using dbfs::Grid;

// Dynamic right-hand side of panel p from the elevation just stored.
using DynamicRhs = std::function<double(int p, const Panel& q)>;

// Elevation from the kinematic condition etaOld1/dt - sigma, then the
// potential from the dynamic one.
void step_conditions(const Grid& g, const DynamicRhs& dynamic, const BandLU& dynInv, const BandLU& kinInv) {
  std::vector<double> bK(g.nfs), bD(g.nfs);
  for (int p = 1; p <= g.nfs; ++p) bK[p - 1] = g.panel(p).etaOld1 / cfg.dt - g.panel(p).sigma;
  dbfs::scatter(g, &Panel::etaFS, dbfs::solve(kinInv, bK));
  for (int p = 1; p <= g.nfs; ++p) bD[p - 1] = dynamic(p, g.panel(p));
  dbfs::scatter(g, &Panel::mu, dbfs::solve(dynInv, bD));
}

// One operator for both conditions, factored twice.
void invert_shared(const Grid& g, const BandMatrix& A, BandLU& dynInv, BandLU& kinInv) {
  dbfs::invert_operators(g, A, A, dynInv, kinInv);
}

}  // namespace

void UPDATEFSANTI(int k, int /*nfs*/, BandLU& dynInv, BandLU& kinInv) {
  const Grid g = dbfs::grid("UPDATEFSANTI");
  double hx = 0, hy = 0;
  dbfs::uniform_spacing(g, hx, hy);
  if (k == 1) {
    BandMatrix A = dbfs::zero_operator(g);
    dbfs::set_time_diagonal(A, g, cfg.dt);
    dbfs::add_third_order(A, g, hx, hy);
    invert_shared(g, A, dynInv, kinInv);
  }
  const fs::Iterate before = fs::save_iterate(*g.body);
  step_conditions(
      g,
      [&](int p, const Panel& q) {
        return dbfs::kinetic(q) - (dbfs::w_rate(q) + 9.81) * q.etaFS + q.muOld1 / cfg.dt +
               dbfs::w_advection_third(g, p, hx, hy);
      },
      dynInv, kinInv);
  fs::relax_iterate(*g.body, k, before, cfg.dt);
}

void UPDATEFSANTI2(int k, int /*nfs*/, BandLU& dynInv, BandLU& kinInv) {
  const Grid g = dbfs::grid("UPDATEFSANTI2");
  if (k == 1) {
    invert_shared(g, dbfs::implicit_operator(g, 1), dynInv, kinInv);
  }
  step_conditions(
      g,
      [&](int, const Panel& q) {
        return dbfs::kinetic(q) - 9.81 * q.etaFS + q.muOld1 / cfg.dt + q.vPertDB.z() * q.sigma;
      },
      dynInv, kinInv);
}

void UPDATEFSANTI3(int k, int /*nfs*/, BandLU& dynInv, BandLU& kinInv, const DArray& dwAdd) {
  const Grid g = dbfs::grid("UPDATEFSANTI3");
  if (k == 1) {
    const BandMatrix D = dbfs::implicit_operator(g, 1);
    BandMatrix K = dbfs::zero_operator(g);
    dbfs::set_time_diagonal(K, g, cfg.dt);
    // The kinematic advection is corrected by the elevation on entry times
    // the upwind slope of the vertical base flow.
    dbfs::add_first_order(K, g, [&](const dbfs::Upwind1& t) {
      return dbfs::advecting(g, t.p, t.axis) + g.panel(t.p).etaFS * dbfs::w_difference(g, t) / t.h;
    });
    dbfs::invert_operators(g, D, K, dynInv, kinInv);
  }
  step_conditions(
      g,
      [&](int p, const Panel& q) {
        return (-9.81 - (dbfs::w_rate(q) + dwAdd(p))) * q.etaFS + dbfs::kinetic(q) + q.muOld1 / cfg.dt +
               q.vPertDB.z() * q.sigma;
      },
      dynInv, kinInv);
}

void UPDATEFSANTI4(int k, int /*nfs*/, BandLU& dynInv, BandLU& kinInv) {
  const Grid g = dbfs::grid("UPDATEFSANTI4");
  if (k == 1) {
    invert_shared(g, dbfs::implicit_operator(g, 2), dynInv, kinInv);
  }
  step_conditions(
      g,
      [&](int, const Panel& q) {
        return dbfs::kinetic(q) - 9.81 * q.etaFS + q.muOld1 / cfg.dt - q.vPertDB.z() * q.sigma;
      },
      dynInv, kinInv);
}

}  // namespace tarvik
