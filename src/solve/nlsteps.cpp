// Steps shared by the non-linear resolutions: Kutta terms from the panel
// doublets, storage of the unknowns, the residuals of an iteration, the
// convergence ratio, residual file rows and the not-a-number stop.
#include "solve/nlsteps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "freesurface/fsiteration.hpp"
#include "panels/compgradcoeff.hpp"
#include "run/blas.hpp"
#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/passes.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"
#include "solve/kuttajump.hpp"

namespace tarvik::nonlin {

namespace {

// Residual relative to its first-iteration reference. A zero reference (the
// first iterate already satisfies the condition) gives 0 rather than 0/0 or
// r/0, which would end the iterations on a not-a-number comparison or read as
// a divergence.
double relative(double r, double ref) { return ref == 0.0 ? 0.0 : r / ref; }

// Kutta residual per strip, in squared onset speeds, that rounding alone
// leaves in the condition (its terms are of the order of the squared speed).
constexpr double kRoundingFloor = 1e-13;

}  // namespace

void gemv(int m, int n, const double* a, const double* x, double* y) {
  if (m < 1) return;
  if (n < 1) {
    for (int i = 0; i < m; ++i) y[i] = 0.0;
    return;
  }
  gemv_rows(m, n, 1.0, a, m, x, 0.0, y);
}

double norm2(const double* v, std::int64_t n) {
  double s = 0.0;
  for (std::int64_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

void begin_iteration(int& i) {
  check_stop_signal();
  ++state.nlIter;
  ++i;
  WRITEMSG(" ");
  WRITEMSGLINE("  iteration" + ff::I(i, 2));
}

namespace {

// One side's share of the cell condition: |g|^2 of the gradient at panel P of
// body b and, with jac, its derivatives 2 g.w on P and on the neighbours its
// gradient reads, times sign (the edge weight, negated for the first cell).
double cell_square(const Body& b, int P, bool doubleBody, double sign, KuttaRows* jac, int col0) {
  Vec3 g;
  if (doubleBody)
    COMPGRADMUDB(b, b.panels(P), g);
  else
    COMPGRADMU(b, b.panels(P), g);
  if (jac) {
    const Panel& p = b.panels(P);
    jac->add(col0 + P - 1, sign * 2.0 * VECDOT(g, p.gradCoef));
    for (int k = 1; k <= 4; ++k)
      if (p.neighbour(k) > 0) jac->add(col0 + p.neighbour(k) - 1, sign * 2.0 * VECDOT(g, p.gradNb(k)));
  }
  const double ng = VECNORM(g);
  return ng * ng;
}

void kutta_terms(double* J, bool doubleBody, KuttaRows* jac) {
  if (jac) jac->clear();
  std::vector<double> theta;
  int off = 0, col0 = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    if (b.isLifting == 1) {
      if (cfg.kuttaType == 0) {
        if (jac)
          kutta_jump_linearised(ib, b.nSpan, J + off, *jac, col0, doubleBody);
        else if (doubleBody)
          COMPKUTTAJUMPDB(ib, b.nSpan, J + off);
        else
          COMPKUTTAJUMP(ib, b.nSpan, J + off);
      } else {
        theta.resize(static_cast<std::size_t>(b.nSpan));
        kutta_edge_weights(ib, b.nSpan, theta.data());
        for (int j = 1; j <= b.nSpan; ++j) {
          const double th = theta[j - 1];
          const double nL = cell_square(b, b.teLast(j), doubleBody, th, jac, col0);
          const double nF = cell_square(b, b.teFirst(j), doubleBody, -th, jac, col0);
          J[off + j - 1] = th == 1.0 ? nL - nF : th * (nL - nF);
          if (jac) jac->end_row();
        }
      }
      off += b.nSpan;
    }
    col0 += b.nPanels;
  }
}

}  // namespace

void kutta_nonlinear(double* J, bool doubleBody) { kutta_terms(J, doubleBody, nullptr); }

void kutta_linearised(double* J, KuttaRows& jac, bool doubleBody) { kutta_terms(J, doubleBody, &jac); }

void gather_solution(int Nb, std::vector<double>& gamma, std::vector<double>& x, double Panel::*m) {
  int off = 0, r = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    if (b.isLifting == 1) {
      for (int l = 1; l <= b.nSpan; ++l) gamma[off + l - 1] = b.wakePanels(l).*m;
      off += b.nSpan;
    }
    for (int j = 1; j <= b.nPanels; ++j) x[r++] = b.panels(j).*m;
  }
  if (cfg.isFS != 0) {
    const Body& fs = sys.bodies(cfg.nBodies + 1);
    for (int k = 1; k <= fs.nPanels && Nb + k - 1 < static_cast<int>(x.size()); ++k)
      x[Nb + k - 1] = fs.panels(k).sigma;
  }
}

void store_solution(int Nb, const std::vector<double>& gamma, const std::vector<double>& x,
                    double Panel::*m) {
  int off = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    Body& b = sys.bodies(ib);
    if (b.isLifting != 1) continue;
    for (int l = 1; l <= b.nSpan; ++l) b.wakePanels(l).*m = gamma[off + l - 1];
    off += b.nSpan;
  }
  int r = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    Body& b = sys.bodies(ib);
    for (int j = 1; j <= b.nPanels; ++j) b.panels(j).*m = x[r++];
  }
  if (cfg.isFS != 0) {
    Body& fs = sys.bodies(cfg.nBodies + 1);
    for (int k = 1; k <= fs.nPanels && Nb + k - 1 < static_cast<int>(x.size()); ++k)
      fs.panels(k).sigma = x[Nb + k - 1];
  }
}

void mirror_images() {
  if (cfg.isDB != 1) return;
  const double s = cfg.isAntiSym == 1 ? -1.0 : 1.0;
  for (int m = state.firstImage; m <= state.lastImage; ++m) {
    const int p = m - state.firstImage + 1;
    Body& img = sys.bodies(m);
    const Body& b = sys.bodies(p);
    for (int j = 1; j <= b.nPanels; ++j) img.panels(sys.imagePanel(p, j)).mu = s * b.panels(j).mu;
    if (img.isLifting == 1)
      for (int l = 1; l <= b.nSpan; ++l) img.wakePanels(sys.imageWakePanel(p, l)).mu = s * b.wakePanels(l).mu;
  }
}

IterationResiduals::IterationResiduals(int N, int Nw, const KuttaGroups& groups)
    : J(Nw), Kx(Nw), Rk(Nw), rp(N), N_(N), Nw_(Nw), groups_(groups) {}

void IterationResiduals::evaluate(const double* K, const double* k, const Principal& principal,
                                  const std::vector<double>& x, const std::vector<double>& gamma) {
  kutta_nonlinear(J);
  gemv(Nw_, N_, K, x.data(), Kx.data());
  for (int q = 0; q < Nw_; ++q) Rk[q] = k[q] + J[q] - Kx[q];
  groups_.residual(Rk.data(), gamma.data(), Rk.data());
  principal(rp.data());
  resKutta = norm2(Rk);
  WRITEMSGLINE("L2 norm of residual for Kutta" + ff::D(resKutta, 10, 3));
  WRITEMSGLINE("L2 norm of residual for principal system" + ff::D(norm2(rp), 10, 3));
  fsChecked = fs_residual_check(reseta, resphi);
}

double IterationResiduals::convergence_ratio(int iteration) {
  if (iteration == 1) {
    K1 = resKutta;
    E1 = reseta;
  }
  double rho = relative(resKutta, K1);
  // A Kutta residual at the level of rounding (a wing at no incidence) is
  // converged, whatever its ratio to the first.
  const double v2 = std::max(VECDOT(cfg.vInf, cfg.vInf), VECDOT(cfg.vRef, cfg.vRef));
  if (resKutta <= kRoundingFloor * v2 * std::sqrt(static_cast<double>(Nw_))) rho = 0.0;
  if (fsChecked && !(rho > relative(reseta, E1))) rho = relative(reseta, E1);
  return rho;
}

void IterationResiduals::append_row_or_stop() {
  ff::FreeRecord rec;
  rec << state.nlIter << resKutta;
  if (fsChecked) rec << reseta << resphi;
  TextFile f(paths.workDir + "residuals_Tarvik.dat", TextFile::Mode::Append);
  f.lines(rec.lines());
  f.close();
  if (std::isnan(resKutta) || (fsChecked && (std::isnan(reseta) || std::isnan(resphi))))
    stop_run("NaN found in residuals", StopText::Screen);
}

void IterationResiduals::check_step_divergence(double rho) const {
  const double v2 = VECDOT(cfg.vInf, cfg.vInf);
  if (v2 == 0.0 || Nw_ < 1) return;
  if (state.kuttaResRef < 0.0) {
    state.kuttaResRef = K1 / v2;
    return;
  }
  if (!(rho > cfg.nlTol)) return;
  const double ref = std::max(state.kuttaResRef, 1e-6 * std::sqrt(static_cast<double>(Nw_)));
  if (resKutta / v2 > 100.0 * ref) stop_run("Divergence found in residuals !", StopText::Screen);
}

namespace {

// "strips 1,2,59,60 of body 1; strips ... of body 2" for the Kutta unknowns
// q with pick(q), at most twelve named.
template <class Pick>
std::string strip_names(Pick pick) {
  std::string names;
  int q = 0, shown = 0;
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    if (b.isLifting != 1) continue;
    std::string list;
    for (int j = 1; j <= b.nSpan; ++j, ++q) {
      if (!pick(q)) continue;
      if (shown++ < 12) list += (list.empty() ? "" : ",") + std::to_string(j);
    }
    if (!list.empty())
      names += (names.empty() ? "" : "; ") + std::string("strips ") + list + " of body " + std::to_string(ib);
  }
  if (shown > 12) names += " (and " + std::to_string(shown - 12) + " more)";
  return names;
}

}  // namespace

bool StepProgress::report(int it, double rho, const IterationResiduals& res) const {
  const double before = count_ >= 2 ? prev_ : state.kuttaStepRes;
  const bool atMax = rho > cfg.nlTol && count_ >= cfg.nlMaxIter;
  // Progress: the last iteration (with one iteration a step, the step) at
  // least halved the residual, and its line search found a lower point.
  const bool noRoot = atMax && count_ >= 1 && before >= 0.0 && (stalled_ || last_ > 0.5 * before);
  const double v2 = std::max(VECDOT(cfg.vInf, cfg.vInf), VECDOT(cfg.vRef, cfg.vRef));
  constexpr double kMissLimit = 1e-2;
  const int nw = static_cast<int>(res.Rk.size());
  std::vector<double> miss(nw);
  double worst = 0.0, worstQuadratic = 0.0;
  state.kuttaLinear.resize(nw, 0);
  for (int q = 0; q < nw; ++q) {
    miss[q] = std::fabs(res.Rk[q]) / (v2 > 0.0 ? v2 : 1.0);
    worst = std::max(worst, miss[q]);
    if (!state.kuttaLinear[q]) worstQuadratic = std::max(worstQuadratic, miss[q]);
  }
  // The strips that keep the quadratic condition and miss most (at least
  // half the largest miss among them: a strip with no root spoils the
  // iterates of the others) take the linear one, and the step starts again.
  if (noRoot && worstQuadratic > kMissLimit) {
    const auto pick = [&](int q) {
      return !state.kuttaLinear[q] && miss[q] > kMissLimit && miss[q] >= 0.5 * worstQuadratic;
    };
    const std::string names = strip_names(pick);
    for (int q = 0; q < nw; ++q)
      if (pick(q)) state.kuttaLinear[q] = 1;
    WRITEMSG(
        "Step " + std::to_string(it) + ": the Kutta condition finds no equal trailing-edge pressures at " +
        names + " (they differ by up to" + ff::D(worstQuadratic, 10, 3) +
        " times the dynamic pressure); these strips keep its linear part for the rest of the run, and the "
        "step is solved again.");
    return true;
  }
  ++state.nlSteps;
  state.kuttaStepRes = last_;
  if (!atMax) return false;
  ++state.nlShortSteps;
  WRITEMSG("Warning ! Step " + std::to_string(it) + " ended at \"NL max. iter\" with the Kutta residual" +
           ff::D(res.resKutta, 10, 3) + ", " + ff::D(rho, 10, 3) + " of its first, above \"NL conv order\".");
  // Strips that miss with the linear condition too.
  if (noRoot && worst > kMissLimit)
    stop_run("Error ! Step " + std::to_string(it) +
             ": the Kutta condition finds no equal trailing-edge pressures at " +
             strip_names([&](int q) { return miss[q] > kMissLimit; }) + " (they differ by up to" +
             ff::D(worst, 10, 3) +
             " times the dynamic pressure). Make these strips wider, or the trailing-edge panels shorter, or "
             "the angle of attack smaller.");
  return false;
}

bool end_of_step(int it, double rho, IterationResiduals& res, const StepProgress& progress, int Nb,
                 const std::vector<double>& gammaStart, const std::vector<double>& xStart,
                 std::vector<double>& gamma, std::vector<double>& x) {
  const double ref = state.kuttaResRef;
  res.check_step_divergence(rho);
  if (!progress.report(it, rho, res)) return false;
  state.kuttaResRef = ref;
  gamma = gammaStart;
  x = xStart;
  store_solution(Nb, gamma, x);
  mirror_images();
  return true;
}

SchurNewton::SchurNewton(int N, int Nw) : N_(N), Nw_(Nw), M_(Nw, Nw), ipiv_(Nw), d_(N), r_(Nw) {}

void SchurNewton::solve(const DArray& S, const double* Z, const KuttaRows& jac, const KuttaGroups& groups,
                        const double* Tb, const double* k, const double* J, const double* y, const double* x0,
                        double* gamma) {
  if (Nw_ < 1) return;
  // M = S - J' Z, row q of J' Z from the few entries of row q of J'.
  std::copy(S.data(), S.data() + S.size(), M_.data());
  jac.for_each([&](int q, int c, double v) {
    double* mq = M_.data() + q;
    const double* zc = Z + c;
    for (int l = 0; l < Nw_; ++l)
      mq[static_cast<std::int64_t>(l) * Nw_] -= v * zc[static_cast<std::int64_t>(l) * N_];
  });
  for (int r = 0; r < N_; ++r) d_[r] = y[r] - x0[r];
  jac.multiply(d_.data(), r_.data());
  for (int q = 0; q < Nw_; ++q) r_[q] = Tb[q] - k[q] - J[q] - r_[q];
  // The rows of the strip groups.
  groups.average_system(M_, r_.data());
  // Doublets that are not numbers give Kutta unknowns that are not, for the
  // residual check of the iteration to stop on.
  const auto finite = [](const double* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isfinite(v[i])) return false;
    return true;
  };
  if (!finite(r_.data(), r_.size()) || !finite(M_.data(), static_cast<std::size_t>(M_.size()))) {
    std::fill(gamma, gamma + Nw_, std::numeric_limits<double>::quiet_NaN());
    return;
  }
  std::copy(r_.begin(), r_.end(), gamma);
  int info = 0, one = 1, n = Nw_;
  dgesv_(&n, &one, M_.data(), &n, ipiv_.data(), gamma, &n, &info);
  if (info > 0) {
    std::copy(S.data(), S.data() + S.size(), M_.data());
    for (int q = 0; q < Nw_; ++q) r_[q] = Tb[q] - k[q] - J[q];
    jac.multiply(d_.data(), gamma);
    for (int q = 0; q < Nw_; ++q) r_[q] -= gamma[q];
    groups.average_system(M_, r_.data());
    std::copy(r_.begin(), r_.end(), gamma);
    dgesv_(&n, &one, M_.data(), &n, ipiv_.data(), gamma, &n, &info);
  }
  if (info != 0)
    stop_run("Error ! DGESV failed with INFO =" + ff::I(info, 6) + " on the Kutta system of the strips.");
}

NewtonLineSearch::NewtonLineSearch(int N, int Nw, bool doubleBody, const KuttaGroups& groups)
    : doubleBody_(doubleBody), groups_(groups), x1_(N), g1_(Nw), J_(Nw), Kx_(Nw) {}

double NewtonLineSearch::residual(const KuttaRows& K, const double* k, const std::vector<double>& x,
                                  const std::vector<double>& gamma) {
  kutta_nonlinear(J_.data(), doubleBody_);
  K.multiply(x.data(), Kx_.data());
  for (std::size_t q = 0; q < J_.size(); ++q) Kx_[q] = k[q] + J_[q] - Kx_[q];
  groups_.residual(Kx_.data(), gamma.data(), Kx_.data());
  return norm2(Kx_);
}

bool NewtonLineSearch::search(const KuttaRows& K, const double* k, double phi0, const std::vector<double>& x0,
                              const std::vector<double>& g0, std::vector<double>& x, std::vector<double>& g,
                              const Store& store) {
  x1_ = x;
  g1_ = g;
  double best = 0.0, bestPhi = 0.0;
  for (int t = 0; t <= 6; ++t) {
    const double lam = std::ldexp(1.0, -t);
    for (std::size_t r = 0; r < x.size(); ++r) x[r] = x0[r] + lam * (x1_[r] - x0[r]);
    for (std::size_t q = 0; q < g.size(); ++q) g[q] = g0[q] + lam * (g1_[q] - g0[q]);
    store(g, x);
    const double phi = residual(K, k, x, g);
    if (phi <= (1.0 - 1e-4 * lam) * phi0) return true;
    if (t == 0 || phi < bestPhi) {
      best = lam;
      bestPhi = phi;
    }
  }
  // No fraction lowered the residual enough: the smallest one seen.
  for (std::size_t r = 0; r < x.size(); ++r) x[r] = x0[r] + best * (x1_[r] - x0[r]);
  for (std::size_t q = 0; q < g.size(); ++q) g[q] = g0[q] + best * (g1_[q] - g0[q]);
  store(g, x);
  return bestPhi < phi0;
}

void print_elapsed(double seconds) {
  WRITEMSG(" ");
  WRITEMSGLINE("Time = " + ff::F(seconds, 6, 3) + " seconds.");
  WRITEMSG(" ");
}

}  // namespace tarvik::nonlin
