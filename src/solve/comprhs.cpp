// Known terms of the Dirichlet system at every collocation point: the
// potential of the body sources and of the wake rows shed in earlier steps
// (and, for the folded free-surface model, of the free-surface history). The
// newest wake row is kept apart as the influence of the Kutta unknowns; the
// older rows come as the potential that INFLUMATWAKE summed with their known
// doublets. The source product works on the surface blocks in place: nothing
// of order N x N is gathered or allocated per call.
#include "solve/comprhs.hpp"

#include <algorithm>
#include <cassert>
#include <vector>

#include "freesurface/comprhsfs.hpp"
#include "panels/influmat.hpp"
#include "run/passes.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// Which fields the principal and the double-body problems read.
struct RhsFields {
  DArray Body::*influSigma;
  DArray Body::*influWake;  // the newest wake rows, a column per Kutta unknown
  DArray Body::*phiWake;    // the potential of the older rows
};

// Source strengths of the body panels in the order of the unknowns.
std::vector<double> gather_body_sigma(int Nb) {
  std::vector<double> g(static_cast<std::size_t>(Nb));
  std::size_t c = 0;
  for (int i = 1; i <= cfg.nBodies; ++i) {
    const Body& b = sys.bodies(i);
    for (int j = 1; j <= b.nPanels; ++j) g[c++] = b.panels(j).sigma;
  }
  return g;
}

// Free-surface history of the folded model: rhs += (2/dt) fs5Mat fsDx p1 - fs5Mat p2 / dt^2.
void add_fs5_history(int N, DArray& rhs) {
  const int nfs = state.nfs;
  const Body& fs = sys.bodies(cfg.nBodies + 1);
  std::vector<double> p1(nfs), p2(nfs), c1(nfs, 0.0), b1(N, 0.0), b2(N, 0.0);
  for (int k = 1; k <= nfs; ++k) {
    p1[k - 1] = fs.panels(k).muOld1;
    p2[k - 1] = fs.panels(k).muOld2;
  }
  band_apply_add(1.0, sys.fsDx, p1.data(), c1.data());
  add_free_surface_columns(N - nfs, nfs, 1.0, c1.data(), b1.data());
  add_free_surface_columns(N - nfs, nfs, 1.0, p2.data(), b2.data());
  const double dt = cfg.dt;
  for (int r = 1; r <= N; ++r) rhs(r) += (2.0 / dt) * b1[r - 1];
  for (int r = 1; r <= N; ++r) rhs(r) -= b2[r - 1] / (dt * dt);
}

// The kept source terms of the surfaces without influSigma, formed anew by
// the kernels should the body sources differ from those they were formed
// with (no run whose sources change releases influSigma: a safeguard).
void refresh_source_terms(int nSurf, int Nb, const std::vector<double>& g) {
  DArray& kept = sys.sourceSigma;
  bool stale = false;
  for (int s = 1; s <= nSurf; ++s) stale |= !sys.bodies(s).influSigma.allocated();
  if (!stale || (kept.size() == Nb && std::equal(g.begin(), g.end(), kept.data()))) return;
  kept.allocate(Nb);
  std::copy(g.begin(), g.end(), kept.data());
  for (int s = 1; s <= nSurf; ++s)
    if (!sys.bodies(s).influSigma.allocated()) compute_source_term(Nb, nSurf, s, kept.data());
}

// rhs -= source term and wake term over the surfaces 1..nSurf, and the
// newest-row columns copied into wakeRowInflu.
void add_source_and_wake_terms(int nSurf, int Nb, const RhsFields& f, DArray& rhs, DArray& wakeRowInflu) {
  const std::vector<double> g = gather_body_sigma(Nb);
  if (f.influSigma == &Body::influSigma) refresh_source_terms(nSurf, Nb, g);
  const std::int64_t nw = wakeRowInflu.cols();
  int offset = 0;
  for (int s = 1; s <= nSurf; ++s) {
    const Body& surf = sys.bodies(s);
    const int np = surf.nPanels;
    const DArray& sigmaBlock = surf.*f.influSigma;
    if (sigmaBlock.allocated())
      gemv_rows(np, Nb, -1.0, sigmaBlock.data(), np, g.data(), 1.0, rhs.data() + offset);
    else
      for (int j = 1; j <= np; ++j) rhs(offset + j) -= surf.sourceTerm(j);

    // The newest rows' columns, and the older rows through their potential.
    const DArray& newest = surf.*f.influWake;
    const DArray& phi = surf.*f.phiWake;
    assert(newest.rows() == np && newest.cols() == nw && phi.size() == np);
    for (std::int64_t q = 1; q <= nw; ++q)
      std::copy(newest.col(q), newest.col(q) + np, wakeRowInflu.col(q) + offset);
    for (int j = 1; j <= np; ++j) rhs(offset + j) -= phi(j);
    offset += np;
  }
}

}  // namespace

void COMPRHS(int N, int Nb, std::int64_t nWakeTot, DArray& rhs, DArray& wakeRowInflu, int Nw) {
  wakeRowInflu.fill(0.0);
  rhs.fill(0.0);
  const bool withFS = cfg.isFS >= 1 && cfg.isFS <= 5;
  const int nSurf = withFS ? cfg.nBodies + 1 : cfg.nBodies;
  if (cfg.isFS == 5 && !cfg.isSteady) add_fs5_history(N, rhs);
  add_source_and_wake_terms(nSurf, Nb, {&Body::influSigma, &Body::influWake, &Body::phiWake}, rhs,
                            wakeRowInflu);
}

void COMPRHSDB(int nRows, int Nb, std::int64_t nWakeTot, DArray& dbRHS, DArray& dbWakeRowInflu, int Nw) {
  dbWakeRowInflu.fill(0.0);
  dbRHS.fill(0.0);
  add_source_and_wake_terms(cfg.nBodies, Nb, {&Body::influSigmaDB, &Body::influWakeDB, &Body::phiWakeDB},
                            dbRHS, dbWakeRowInflu);
}

}  // namespace tarvik
