// GMRES driver of the doublet system: chooses the restart length m (the
// configured one, or min(n, 150)), the iteration limit (configured, or 10 m)
// and the tolerance, owns the workspace for one solve and serves the
// solver's requests with dense BLAS operations on the stored matrix.
#include "solve/solvegmres.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "run/blas.hpp"
#include "run/fortfmt.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "solve/gmresrc.hpp"

namespace tarvik {

namespace {

// The matrices behind the requests: A for the products and the two
// triangles of the preconditioner branches (which these settings never ask
// for, but which are served all the same).
struct Operators {
  const double* A;      // products, leading dimension n
  const double* lower;  // lower triangle of the left preconditioner
  const double* upper;  // upper triangle of the right preconditioner
};

// Unit of the convergence history: the file "fort.20" of the working folder,
// which the run holds for itself, so that runs started from one current
// folder do not write one file.
constexpr int kHistoryUnit = 20;

void serve_request(int n, const Operators& op, const LArray& request, DArray& work) {
  double* p = &work(request(2));
  double* z = &work(request(4));
  const int one = 1;
  const double unit = 1.0, zero = 0.0;
  switch (request(1)) {
    case 1:
      dgemv_("N", &n, &n, &unit, op.A, &n, p, &one, &zero, z, &one);
      break;
    case 2:
    case 3:
      dcopy_(&n, p, &one, z, &one);
      dtrsm_("L", request(1) == 2 ? "L" : "U", "N", "N", &n, &one, &unit,
             request(1) == 2 ? op.lower : op.upper, &n, z, &n);
      break;
    case 4: {
      const int count = static_cast<int>(request(5));
      dgemv_("C", &n, &count, &unit, p, &n, &work(request(3)), &one, &zero, z, &one);
      break;
    }
  }
}

// Steps 1 to 9 of one solve; warnUnit 0 keeps the solver's warnings off.
void run_gmres(int n, const Operators& op, int warnUnit, const DArray& b, DArray& x) {
  int m = cfg.gmresM != 0 ? cfg.gmresM : std::min(n, 150);
  WRITEMSGLINE("Start of GMRES(m) with m=" + ff::I(m, 5));

  IArray ctlInt;
  DArray ctlReal;
  GMRESDEFAULTS(ctlInt, ctlReal);
  ctlInt(2) = warnUnit;
  ctlInt(3) = kHistoryUnit;
  ctlInt(4) = 0;
  ctlInt(5) = 0;
  ctlInt(6) = 1;
  ctlInt(7) =
      cfg.gmresN != 0 ? cfg.gmresN : static_cast<int>(std::min<std::int64_t>(10 * std::int64_t{m}, INT_MAX));
  ctlInt(8) = 1;
  ctlReal(1) = cfg.gmresTol;

  // The solver lowers a restart length above n to n, so the workspace is
  // sized for min(m, n): a large configured m never asks for more memory
  // than the solve can use.
  const std::int64_t mw = std::min(m, n);
  const std::int64_t lwork = std::max<std::int64_t>(10000, mw * (n + mw + 5) + 5 * std::int64_t{n} + 2);
  DArray work(lwork);
  for (int i = 1; i <= n; ++i) {
    work(n + i) = b(i);
    work(i) = x(i);
  }

  LArray request(5), info(3);
  DArray infoReal(2);
  for (;;) {
    GMRESRC(n, n, m, lwork, work, request, ctlInt, ctlReal, info, infoReal);
    if (request(1) == 0) break;
    serve_request(n, op, request, work);
  }
  for (int i = 1; i <= n; ++i) x(i) = work(i);
  WRITEMSGLINE("End of GMRES (" + ff::I0(info(2)) + " iterations)");
  if (info(1) == -4)
    WRITEMSGLINE("Warning ! GMRES did not converge in " + ff::I0(info(2)) + " iterations, backward error" +
                 ff::D(infoReal(2), 10, 3));
}

}  // namespace

void SOLVEGMRES(int n, const DArray& A, const DArray& b, DArray& x) {
  run_gmres(n, Operators{A.data(), A.data(), A.data()}, 0, b, x);
}

void SOLVEGMRES2(int n, const DArray& A, const DArray& b, DArray& x, int np) {
  if (np != n)
    stop_run("Error ! SOLVEGMRES2: work matrix order " + ff::I0(np) + " differs from n = " + ff::I0(n));
  DArray copyA(np, np), diagInv(np, np);
  for (int j = 1; j <= np; ++j)
    for (int i = 1; i <= np; ++i) copyA(i, j) = A(i, j);
  for (int i = 1; i <= np; ++i) diagInv(i, i) = 1.0 / A(i, i);
  run_gmres(n, Operators{copyA.data(), diagInv.data(), copyA.data()}, 6, b, x);
}

}  // namespace tarvik
