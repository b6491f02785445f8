// Non-linear free-surface update: the kinematic and dynamic conditions merged
// into one equation for the surface potential, second order in time; the
// frozen free-stream operator is squared and inverted once, and the
// non-linear terms of the current iterate go to the right-hand side.
#include "freesurface/updatefsnl.hpp"

#include "freesurface/fsstencil.hpp"
#include "freesurface/nlstencil.hpp"
#include "panels/compsurfvel.hpp"
#include "run/blas.hpp"
#include "run/state.hpp"
#include "solve/invertlu.hpp"

namespace tarvik {

namespace {

bool has_extent(const DArray& a, int n) { return a.allocated() && a.rows() == n && a.cols() == n; }

void ensure(DArray& a, int n) {
  if (!has_extent(a, n)) a.allocate(n, n);
}

// fsDx from the stream of this moment, fsDynMat = fsDx fsDx, fsDynInv.
void build_operators(const Body& g) {
  const int n = g.nPanels;
  ensure(sys.fsDx, n);
  ensure(sys.fsDynMat, n);
  ensure(sys.fsDynInv, n);
  fs::third_upwind_operator(sys.fsDx, g, fs::uniform_spacing(g), cfg.vInf.x(), cfg.vInf.y(), cfg.dt);
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &n, &n, &n, &one, sys.fsDx.data(), &n, sys.fsDx.data(), &n, &zero, sys.fsDynMat.data(),
         &n);
  INVERTLU(n, sys.fsDynMat, sys.fsDynInv);
  sys.fsOperStream = cfg.vInf;
}

// y := alpha A x + beta y.
void gemv(int n, double alpha, const DArray& A, const std::vector<double>& x, double beta,
          std::vector<double>& y) {
  const int one = 1;
  dgemv_("N", &n, &n, &alpha, A.data(), &n, x.data(), &one, &beta, y.data(), &one);
}

// Right-hand side of the squared operator, stages 3 to 10 of the update.
std::vector<double> right_hand_side(const Body& g, const DArray& A, const fs::SurfaceState& f) {
  const int n = g.nPanels;
  const double dt = cfg.dt;
  std::vector<double> R(f.mu2.size());
  for (std::size_t k = 0; k < R.size(); ++k) R[k] = -f.mu2[k] / (dt * dt);
  gemv(n, 2.0 / dt, A, f.mu1, 1.0, R);
  std::vector<double> Q = f.vv, T1 = f.mu, T2 = f.uz;
  APPLYFSOPER(n, A, Q, f.vv1);
  APPLYFSOPER(n, A, T1, f.mu1);
  APPLYFSOPERSQ(n, A, T2, f.uz1, f.uz2);
  const fs::Spacing h = fs::uniform_spacing(g);
  for (int p = 1; p <= n; ++p) {
    const std::size_t k = static_cast<std::size_t>(p - 1);
    const double L = fs::laplacian(g, f.mu, p, h);
    R[k] += 9.81 * f.sigma[k];
    R[k] -= Q[k];
    R[k] += T1[k] * 0.1019367991845056 * T2[k];
    R[k] -= T1[k] * L;
  }
  return R;
}

}  // namespace

void APPLYFSOPER(int n, const DArray& A, std::vector<double>& x, const std::vector<double>& v) {
  std::vector<double> y(x.size());
  for (std::size_t k = 0; k < y.size(); ++k) y[k] = -v[k] / cfg.dt;
  gemv(n, 1.0, A, x, 1.0, y);
  x.swap(y);
}

void APPLYFSOPERSQ(int n, const DArray& A, std::vector<double>& x, const std::vector<double>& q,
                   const std::vector<double>& v) {
  const double dt = cfg.dt;
  DArray A2(n, n);
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &n, &n, &n, &one, A.data(), &n, A.data(), &n, &zero, A2.data(), &n);
  std::vector<double> y(x.size());
  for (std::size_t k = 0; k < y.size(); ++k) y[k] = v[k] / (dt * dt);
  gemv(n, 1.0, A2, x, 1.0, y);
  gemv(n, -2.0 / dt, A, q, 1.0, y);
  x.swap(y);
}

void UPDATEFSNL(int it, int iterNL, int /*nfs*/) {
  Body& g = fs::grid();
  const int n = g.nPanels;
  // Built at the first iteration of the first free-surface step and again
  // whenever the stream has changed since (a velocity ramp), or when no
  // operator of the grid's order exists.
  if ((it == state.fsStartStep && iterNL == 1) || !(sys.fsOperStream == cfg.vInf) || !has_extent(sys.fsDx, n) ||
      !has_extent(sys.fsDynInv, n))
    build_operators(g);
  COMPSURFVEL();
  const fs::SurfaceState f = fs::gather_state(g);
  const std::vector<double> R = right_hand_side(g, sys.fsDx, f);
  std::vector<double> mu(R.size(), 0.0);
  gemv(n, 1.0, sys.fsDynInv, R, 0.0, mu);
  for (int p = 1; p <= n; ++p) g.panels(p).mu = mu[static_cast<std::size_t>(p - 1)];
}

}  // namespace tarvik
