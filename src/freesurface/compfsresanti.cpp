// Residual norms of the kinematic and dynamic free-surface conditions of the
// antisymmetric double-body model: the live third-order check and its
// first- and second-order alternatives.
#include "freesurface/compfsresanti.hpp"

#include <functional>
#include <vector>

#include "freesurface/dbstencil.hpp"
#include "panels/compsurfvel.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

using dbfs::Axis;
using dbfs::Grid;

// Per-panel terms added to A eta (kinematic) and A mu (dynamic).
using Term = std::function<double(int p, const Panel& q)>;

// 1/dt on the diagonal plus first-order advection with the coefficient coef.
BandMatrix first_order(const Grid& g, const dbfs::Coef1& coef = {}) {
  BandMatrix M = dbfs::zero_operator(g);
  // The diagonal is set before the advection is added, so that the upwind terms accumulate on top
  // of 1/dt.
  dbfs::set_time_diagonal(M, g, cfg.dt);
  dbfs::add_first_order(M, g, coef);
  return M;
}

// The free-stream component alone as advecting coefficient.
double free_stream(const dbfs::Upwind1& t) { return t.axis == Axis::X ? cfg.vInf.x() : cfg.vInf.y(); }

// resEta = |K eta + sigma - etaOld1/dt + kin|, resPhi = |A mu + dyn|.
void norms(const Grid& g, const BandMatrix& K, const BandMatrix& A, const Term& kin, const Term& dyn, double& resEta,
           double& resPhi) {
  // Both products are the starting values of the residuals; the loop below adds the source,
  // history and extra terms to them in place.
  std::vector<double> rK = dbfs::apply(K, dbfs::gather(g, &Panel::etaFS));
  std::vector<double> rD = dbfs::apply(A, dbfs::gather(g, &Panel::mu));
  for (int p = 1; p <= g.nfs; ++p) {
    const Panel& q = g.panel(p);
    // Vectors count from 0 and panels from 1, hence p - 1. An empty kin means no extra kinematic
    // term and must be tested, since calling an empty std::function throws; dyn is called
    // untested, so every caller has to supply one. When the elevation no longer changes, the time
    // terms cancel: eta = etaOld1 = 0.02 with dt = 0.1 gives 0.2 - 0.2, leaving advection plus
    // sigma.
    rK[p - 1] += q.sigma - q.etaOld1 / cfg.dt + (kin ? kin(p, q) : 0.0);
    rD[p - 1] += dyn(p, q);
  }
  // The norms are not divided by the panel count: a uniform residual of 0.001 gives 0.01 on 100
  // panels and 0.02 on 400, so values from different grids do not compare directly.
  resEta = dbfs::norm2(rK);
  resPhi = dbfs::norm2(rD);
}

}  // namespace

void COMPFSRESANTI(double& resEta, double& resPhi) {
  const Grid g = dbfs::grid("COMPFSRESANTI");
  double hx = 0, hy = 0;
  dbfs::uniform_spacing(g, hx, hy);
  BandMatrix A = dbfs::zero_operator(g);
  dbfs::set_time_diagonal(A, g, cfg.dt);
  dbfs::add_third_order(A, g, hx, hy);
  norms(
      g, A, A, {},
      [&](int p, const Panel& q) {
        // The vertical acceleration adds to gravity as a factor on eta: a rate of 0.19 and eta =
        // 0.02 give 10 * 0.02 = 0.2.
        return (dbfs::w_rate(q) + 9.81) * q.etaFS - dbfs::kinetic(q) - q.muOld1 / cfg.dt -
               dbfs::w_advection_third(g, p, hx, hy);
      },
      resEta, resPhi);
}

void COMPFSRESANTI2(double& resEta, double& resPhi, const DArray& c) {
  const Grid g = dbfs::grid("COMPFSRESANTI2");
  // The coefficient contains the current elevation, so K applied to eta is quadratic in eta. With
  // eta = 0.1, a w difference of 0.2 and a spacing of 0.5, the advecting speed changes by 0.04.
  const BandMatrix K = first_order(g, [&](const dbfs::Upwind1& t) {
    return dbfs::advecting(g, t.p, t.axis) + g.panel(t.p).etaFS * dbfs::w_difference(g, t) / t.h;
  });
  const BandMatrix A = first_order(g);
  norms(
      g, K, A, {},
      [&](int p, const Panel& q) {
        return (dbfs::w_rate(q) - c(p) + 9.81) * q.etaFS - dbfs::kinetic(q) - q.vPertDB.z() * q.sigma -
               q.muOld1 / cfg.dt;
      },
      resEta, resPhi);
}

void COMPFSRESANTI3(double& resEta, double& resPhi) {
  const Grid g = dbfs::grid("COMPFSRESANTI3");
  // Refreshed before the operator is assembled and the residual terms are read, so that both use
  // the same velocities.
  COMPSURFVEL();
  const BandMatrix A = first_order(g);
  norms(
      g, A, A, {},
      [&](int, const Panel& q) {
        return 9.81 * q.etaFS - dbfs::kinetic(q) - q.muOld1 / cfg.dt + q.vPertDB.z() * q.sigma;
      },
      resEta, resPhi);
}

void COMPFSRESANTI4(double& resEta, double& resPhi, const DArray& c) {
  const Grid g = dbfs::grid("COMPFSRESANTI4");
  COMPSURFVEL();
  const BandMatrix K = first_order(g);
  const BandMatrix A = first_order(g, free_stream);
  norms(
      g, K, A, {},
      [&](int p, const Panel& q) {
        return (dbfs::w_rate(q) + c(p) + 9.81) * q.etaFS - dbfs::kinetic(q) - q.muOld1 / cfg.dt;
      },
      resEta, resPhi);
}

void COMPFSRESANTI5(double& resEta, double& resPhi, const DArray& d) {
  const Grid g = dbfs::grid("COMPFSRESANTI5");
  COMPSURFVEL();
  BandMatrix K = first_order(g);
  // Only the kinematic operator is changed, which is why A is built separately below: with dt =
  // 0.1 and d(p) = 2, the time part of the diagonal falls from 10 to 8. d is read at 1 to nfs.
  for (int p = 1; p <= g.nfs; ++p) K(p, p) -= d(p);
  const BandMatrix A = first_order(g, free_stream);
  norms(
      g, K, A, [](int, const Panel& q) { return -q.vPertDB.z(); },
      [&](int, const Panel& q) { return 9.81 * q.etaFS - dbfs::kinetic(q) - q.muOld1 / cfg.dt; }, resEta,
      resPhi);
}

void COMPFSRESANTI6(double& resEta, double& resPhi) {
  const Grid g = dbfs::grid("COMPFSRESANTI6");
  COMPSURFVEL();
  // One operator serves both conditions here, so K and A are the same matrix.
  const BandMatrix A = dbfs::implicit_operator(g, 2);
  norms(
      g, A, A, {},
      [&](int, const Panel& q) {
        return 9.81 * q.etaFS - dbfs::kinetic(q) - q.muOld1 / cfg.dt + q.vPertDB.z() * q.sigma;
      },
      resEta, resPhi);
}

}  // namespace tarvik
