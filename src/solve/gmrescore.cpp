// The GMRES(m) iteration as a resumable procedure. Each restart cycle builds
// an orthonormal Krylov basis V by Arnoldi with modified or classical
// Gram-Schmidt (optionally repeated), keeps the Hessenberg least-squares
// problem triangular with Givens rotations, and stops on the backward error:
// first on the estimate |g(j+1)| that the rotations give, then confirmed on
// the true residual b - A x. The history rows and closing lines are written
// here; every vector lives in the caller's workspace.
#include "solve/gmrescore.hpp"

#include <cmath>

#include "run/blas.hpp"
#include "run/fortfmt.hpp"

namespace tarvik {

namespace {

// Points at which the procedure resumes; each request names the stage that
// continues with its result.
enum class Stage {
  Start,
  BNorm,
  P1bDot,
  P1bNorm,
  Residual,
  ResidualFromA,
  ResidualPrecond,
  ResidualDot,
  ResidualBeta,
  Cycle,
  Step,
  AskAw,
  AfterAw,
  OrthoInit,
  Ortho,
  MgsDot,
  CgsDot,
  WNormDot,
  WNorm,
  Rotate,
  Xc,
  XcDone,
  XcNorm,
  Estimate,
  TrueResidual,
  TrueFromA,
  TrueNorm,
  BeaDot,
  BeaNorm,
  Decide,
  Restart,
  RestartSetX,
  Finish,
  XNorm,
  Close
};

// What follows the forming of the current iterate xc.
enum class XcThen { Norm, TrueResidual, Restart };

// Iteration state kept between calls (one solve at a time).
struct CoreState {
  Stage resume = Stage::Start;
  XcThen xcThen = XcThen::Norm;
  int useTrueResidual = 1;
  int cycles = 0;
  int j = 0;
  int i = 0;
  int pass = 0;
  int it = 0;
  double bNorm = 0, aA = 0, ab = 0, apA = 0, apb = 0;
  double beta = 0, sumProj = 0, hn = 0, rho = 0, xcNorm = 1;
  double be = 0, bea = 0, trueNorm = 0, xNorm = 1;
};

CoreState st;

// The workspace areas of one call as pointers, with 1-based accessors.
struct Areas {
  double *x, *b, *r, *w, *V, *H, *d, *y, *xc, *s, *c;
  int nloc, m;
  double& h(int i, int j) const { return H[(i - 1) + static_cast<std::int64_t>(j - 1) * (m + 1)]; }
  double& g(int i) const { return H[(i - 1) + static_cast<std::int64_t>(m) * (m + 1)]; }
  double* v(int j) const { return V + static_cast<std::int64_t>(j - 1) * nloc; }
};

void copy(const Areas& a, const double* from, double* to) {
  const int one = 1;
  dcopy_(&a.nloc, from, &one, to, &one);
}

// (x, y) := (c x + s y, c y - s x), the plane rotation as DROT applies it.
void rotate(double& x, double& y, double c, double s) {
  const double t = c * x + s * y;
  y = c * y - s * x;
  x = t;
}

std::string row(int it, double be) { return ff::I(it, 5) + ff::X(11) + ff::E(be, 8, 2) + ff::X(7); }

ff::FreeRecord text(const std::string& s) {
  ff::FreeRecord r;
  r << s;
  return r;
}

// Ends the solve: the next call starts a new one.
void done(LArray& request) {
  st.resume = Stage::Start;
  request(1) = 0;
}

// Immediate end with x unchanged or zero: history row 0 and zero results.
void end_without_iteration(LArray& info, DArray& infoReal, LArray& request) {
  info(1) = 0;
  info(2) = 0;
  infoReal(1) = 0.0;
  infoReal(2) = 0.0;
  done(request);
}

void history_row_zero(int unit) {
  if (unit != 0) gmres_write(unit, row(0, 0.0) + ff::E(0.0, 8, 2));
}

// Steps 23 to 27: results, status and the closing lines of the history.
void close_solve(const IArray& ctlInt, const DArray& ctlReal, LArray& info, DArray& infoReal) {
  const double tol = ctlReal(1);
  const int hist = ctlInt(3);
  const int warn = ctlInt(2);
  infoReal(1) = st.bea;
  infoReal(2) = st.trueNorm / (st.aA * st.xNorm + st.ab);
  if (st.bea <= tol) {
    info(1) = 0;
    if (hist != 0) {
      gmres_write(hist, ff::FreeRecord{}.str());
      gmres_write(hist, text("Convergence achieved").str());
    }
  } else {
    // A backward error that is not a number is a failure like any other.
    info(1) = -4;
    ff::FreeRecord count;
    count << st.it << " iterations ";
    if (warn != 0)
      gmres_write_block(warn, " WARNING GMRES : ", {text("       No convergence after "), count});
    if (hist != 0) gmres_write_block(hist, " WARNING GMRES :", {text("       No convergence after "), count});
  }
  if (hist != 0) {
    gmres_write(hist, "B.E. on the preconditioned system:   " + ff::E(infoReal(1), 8, 2));
    gmres_write(hist, "B.E. on the unpreconditioned system: " + ff::E(infoReal(2), 8, 2));
  }
  info(2) = st.it;
  if (hist != 0) {
    gmres_write(hist, "info(1) = " + ff::I(info(1), 2));
    gmres_write(hist, "Number of iterations (info(2)): " + ff::I(st.it, 5));
  }
}

// Steps 13 to 15: the new basis vector and the rotations of column j.
void rotate_column(const Areas& a, int resStrategy) {
  const int j = st.j;
  a.h(j + 1, j) = st.hn;
  if (j < a.m || resStrategy == 0) {
    double* next = a.v(j + 1);
    for (int k = 0; k < a.nloc; ++k) next[k] = a.w[k] / st.hn;
  }
  for (int i = 1; i <= j - 1; ++i) rotate(a.h(i, j), a.h(i + 1, j), a.c[i - 1], a.s[i - 1]);
  gmres_rotation(a.h(j, j), a.h(j + 1, j), a.c[j - 1], a.s[j - 1]);
  rotate(a.g(j), a.g(j + 1), a.c[j - 1], a.s[j - 1]);
  rotate(a.h(j, j), a.h(j + 1, j), a.c[j - 1], a.s[j - 1]);
  a.h(j + 1, j) = 0.0;
}

// Step 17, first half: xc := V(:, 1..j) y with H(1..j, 1..j) y = g(1..j).
void solve_small_system(const Areas& a) {
  const int j = st.j;
  for (int k = 1; k <= j; ++k) a.y[k - 1] = a.g(k);
  const int one = 1;
  const int ldh = a.m + 1;
  dtrsv_("U", "N", "N", &j, a.H, &ldh, a.y, &one);
  const double alpha = 1.0, zero = 0.0;
  dgemv_("N", &a.nloc, &j, &alpha, a.V, &a.nloc, a.y, &one, &zero, a.xc, &one);
}

// Step 22 with the recurrence residual: w := V(:, 1..m+1) Q^T (0 .. 0, g(m+1)).
void recurrence_residual(const Areas& a) {
  st.beta = std::fabs(a.g(a.m + 1));
  for (int i = a.m; i >= 1; --i) {
    a.g(i) = 0.0;
    rotate(a.g(i), a.g(i + 1), a.c[i - 1], -a.s[i - 1]);
  }
  const int one = 1;
  const int cols = a.m + 1;
  const double alpha = 1.0, zero = 0.0;
  dgemv_("N", &a.nloc, &cols, &alpha, a.V, &a.nloc, &a.g(1), &one, &zero, a.w, &one);
}

}  // namespace

void gmres_rotation(double a, double b, double& c, double& s) {
  const double roe = std::fabs(a) > std::fabs(b) ? a : b;
  const double scale = std::fabs(a) + std::fabs(b);
  if (scale == 0.0) {
    c = 1.0;
    s = 0.0;
    return;
  }
  const double as = a / scale, bs = b / scale;
  const double r = std::copysign(1.0, roe) * scale * std::sqrt(as * as + bs * bs);
  c = a / r;
  s = b / r;
}

GmresLayout gmres_layout(std::int64_t nloc, std::int64_t m, int ortho, int resStrategy) {
  const std::int64_t mV = resStrategy == 1 ? m : m + 1;
  GmresLayout at;
  at.x = 1;
  at.b = nloc + 1;
  at.r = 2 * nloc + 1;
  at.w = 3 * nloc + 1;
  at.V = 4 * nloc + 1;
  at.H = at.V + nloc * mV;
  at.d = at.H + (m + 1) * (m + 1);
  at.y = at.d + ((ortho == 2 || ortho == 3) ? m : 1);
  at.xc = at.y + m;
  at.s = at.xc + nloc;
  at.c = at.s + m;
  return at;
}

void GMRESCORE(int nloc, int m, const GmresLayout& at, DArray& work, LArray& request, const IArray& ctlInt,
               const DArray& ctlReal, LArray& info, DArray& infoReal) {
  double* base = work.data() - 1;  // base[p] is work(p)
  const Areas a{base + at.x,
                base + at.b,
                base + at.r,
                base + at.w,
                base + at.V,
                base + at.H,
                base + at.d,
                base + at.y,
                base + at.xc,
                base + at.s,
                base + at.c,
                nloc,
                m};
  const bool left = ctlInt(4) == 1 || ctlInt(4) == 3;
  const bool right = ctlInt(4) == 2 || ctlInt(4) == 3;
  const bool modified = ctlInt(5) == 0 || ctlInt(5) == 1;
  const bool iterative = ctlInt(5) == 1 || ctlInt(5) == 3;
  const double tol = ctlReal(1);
  const int limit = ctlInt(7);
  const int hist = ctlInt(3);
  const int warn = ctlInt(2);
  const int one = 1;
  const auto posV = [&](int j) { return at.V + static_cast<std::int64_t>(j - 1) * nloc; };
  // Hands an operation to the caller and remembers where to resume.
  const auto ask = [&](int code, std::int64_t p, std::int64_t q, std::int64_t z, int count, Stage next) {
    request(1) = code;
    request(2) = p;
    request(3) = q;
    request(4) = z;
    request(5) = count;
    st.resume = next;
  };

  Stage s = st.resume;
  for (;;) {
    switch (s) {
      // 1-2. Start of a solve: the norm of b.
      case Stage::Start:
        st = CoreState{};
        st.useTrueResidual = ctlInt(8);
        if (ctlInt(6) == 0)
          for (int k = 0; k < nloc; ++k) a.x[k] = 0.0;
        return ask(4, at.b, at.b, at.d, 1, Stage::BNorm);
      // 3-4. A zero right-hand side ends at once; the backward-error scalings.
      case Stage::BNorm:
        st.bNorm = std::sqrt(a.d[0]);
        if (st.bNorm == 0.0) {
          for (int k = 0; k < nloc; ++k) a.x[k] = 0.0;
          if (warn != 0)
            gmres_write_block(warn, " WARNING GMRES : ",
                              {text("       Null right hand side"), text("       solution set to zero")});
          history_row_zero(hist);
          return end_without_iteration(info, infoReal, request);
        }
        st.aA = ctlReal(2);
        st.ab = ctlReal(3);
        if (st.aA == 0.0 && st.ab == 0.0) st.ab = st.bNorm;
        st.apA = ctlReal(4);
        st.apb = ctlReal(5);
        if (st.apA == 0.0 && st.apb == 0.0) {
          if (left) return ask(2, at.b, 0, at.r, 0, Stage::P1bDot);
          st.apb = st.bNorm;
        }
        s = Stage::Residual;
        break;
      case Stage::P1bDot:
        return ask(4, at.r, at.r, at.d, 1, Stage::P1bNorm);
      case Stage::P1bNorm:
        st.apb = std::sqrt(a.d[0]);
        s = Stage::Residual;
        break;
      // 5. Initial residual.
      case Stage::Residual:
        if (ctlInt(6) == 1) return ask(1, at.x, 0, at.r, 0, Stage::ResidualFromA);
        copy(a, a.b, a.r);
        s = Stage::ResidualPrecond;
        break;
      // r := b - A x (initial residual, or the true residual at a restart).
      case Stage::ResidualFromA:
        for (int k = 0; k < nloc; ++k) a.r[k] = a.b[k] - a.r[k];
        s = Stage::ResidualPrecond;
        break;
      // 6. w := P1 r and its norm beta.
      case Stage::ResidualPrecond:
        if (left) return ask(2, at.r, 0, at.w, 0, Stage::ResidualDot);
        copy(a, a.r, a.w);
        s = Stage::ResidualDot;
        break;
      case Stage::ResidualDot:
        return ask(4, at.w, at.w, at.d, 1, Stage::ResidualBeta);
      // 7. A zero initial residual ends at once with x unchanged.
      case Stage::ResidualBeta:
        st.beta = std::sqrt(a.d[0]);
        if (st.cycles == 0 && st.beta == 0.0) {
          history_row_zero(hist);
          if (warn != 0)
            gmres_write_block(
                warn, " WARNING GMRES : ",
                {text("       Intial residual is zero"), text("       initial guess is solution")});
          return end_without_iteration(info, infoReal, request);
        }
        s = Stage::Cycle;
        break;
      // 8. Start of a restart cycle.
      case Stage::Cycle: {
        double* v1 = a.v(1);
        for (int k = 0; k < nloc; ++k) v1[k] = a.w[k] / st.beta;
        a.g(1) = st.beta;
        for (int k = 2; k <= m + 1; ++k) a.g(k) = 0.0;
        st.j = 1;
        s = Stage::Step;
        break;
      }
      // 9. Arnoldi step j: w := P1 A P2 V(:, j).
      case Stage::Step:
        if (right) return ask(3, posV(st.j), 0, at.w, 0, Stage::AskAw);
        copy(a, a.v(st.j), a.w);
        s = Stage::AskAw;
        break;
      case Stage::AskAw:
        return ask(1, at.w, 0, at.r, 0, Stage::AfterAw);
      case Stage::AfterAw:
        if (left) return ask(2, at.r, 0, at.w, 0, Stage::OrthoInit);
        copy(a, a.r, a.w);
        s = Stage::OrthoInit;
        break;
      // 10. Column j of H starts at zero.
      case Stage::OrthoInit:
        for (int i = 1; i <= st.j; ++i) a.h(i, st.j) = 0.0;
        st.pass = 1;
        st.sumProj = 0.0;
        s = Stage::Ortho;
        break;
      // 11. One orthogonalisation pass against V(:, 1..j).
      case Stage::Ortho:
        if (modified) {
          st.i = 1;
          return ask(4, posV(1), at.w, at.d, 1, Stage::MgsDot);
        }
        return ask(4, posV(1), at.w, at.d, st.j, Stage::CgsDot);
      case Stage::MgsDot: {
        const double h = a.d[0];
        a.h(st.i, st.j) += h;
        st.sumProj += h * h;
        const double minus = -h;
        daxpy_(&nloc, &minus, a.v(st.i), &one, a.w, &one);
        ++st.i;
        if (st.i <= st.j) return ask(4, posV(st.i), at.w, at.d, 1, Stage::MgsDot);
        s = Stage::WNormDot;
        break;
      }
      case Stage::CgsDot: {
        st.sumProj = 0.0;
        for (int i = 1; i <= st.j; ++i) {
          a.h(i, st.j) += a.d[i - 1];
          st.sumProj += a.d[i - 1] * a.d[i - 1];
        }
        const double minus = -1.0, plus = 1.0;
        dgemv_("N", &nloc, &st.j, &minus, a.V, &nloc, a.d, &one, &plus, a.w, &one);
        s = Stage::WNormDot;
        break;
      }
      case Stage::WNormDot:
        return ask(4, at.w, at.w, at.d, 1, Stage::WNorm);
      // 12. The iterative variants repeat the pass when cancellation was large.
      case Stage::WNorm:
        st.hn = std::sqrt(a.d[0]);
        if (iterative && std::sqrt(st.sumProj) >= 2.0 * st.hn && st.pass < 3) {
          ++st.pass;
          st.sumProj = 0.0;
          s = Stage::Ortho;
          break;
        }
        s = Stage::Rotate;
        break;
      // 13-18. Rotations, the residual estimate and its backward error.
      case Stage::Rotate:
        rotate_column(a, ctlInt(8));
        st.rho = std::fabs(a.g(st.j + 1));
        st.it = st.cycles * m + st.j;
        if (st.apA != 0.0) {
          st.xcThen = XcThen::Norm;
          s = Stage::Xc;
        } else {
          st.xcNorm = 1.0;
          s = Stage::Estimate;
        }
        break;
      // The current iterate xc := x + P2 V y.
      case Stage::Xc:
        solve_small_system(a);
        if (right) return ask(3, at.xc, 0, at.r, 0, Stage::XcDone);
        copy(a, a.xc, a.r);
        s = Stage::XcDone;
        break;
      case Stage::XcDone:
        for (int k = 0; k < nloc; ++k) a.xc[k] = a.x[k] + a.r[k];
        if (st.xcThen == XcThen::Norm) return ask(4, at.xc, at.xc, at.d, 1, Stage::XcNorm);
        s = st.xcThen == XcThen::TrueResidual ? Stage::TrueResidual : Stage::RestartSetX;
        break;
      case Stage::XcNorm:
        st.xcNorm = std::sqrt(a.d[0]);
        s = Stage::Estimate;
        break;
      // 18-19. Estimate converged or limit reached: confirm on the true residual.
      case Stage::Estimate:
        st.be = st.rho / (st.apA * st.xcNorm + st.apb);
        if (st.be <= tol || st.it >= limit) {
          st.useTrueResidual = 1;
          if (st.apA == 0.0) {
            st.xcThen = XcThen::TrueResidual;
            s = Stage::Xc;
          } else {
            s = Stage::TrueResidual;
          }
        } else {
          s = Stage::Decide;
        }
        break;
      case Stage::TrueResidual:
        copy(a, a.xc, a.r);
        return ask(1, at.r, 0, at.w, 0, Stage::TrueFromA);
      case Stage::TrueFromA:
        for (int k = 0; k < nloc; ++k) a.w[k] = a.b[k] - a.w[k];
        return ask(4, at.w, at.w, at.d, 1, Stage::TrueNorm);
      case Stage::TrueNorm:
        st.trueNorm = std::sqrt(a.d[0]);
        if (left) return ask(2, at.w, 0, at.r, 0, Stage::BeaDot);
        copy(a, a.w, a.r);
        s = Stage::BeaDot;
        break;
      case Stage::BeaDot:
        return ask(4, at.r, at.r, at.d, 1, Stage::BeaNorm);
      case Stage::BeaNorm:
        st.bea = std::sqrt(a.d[0]) / (st.apA * st.xcNorm + st.apb);
        if (hist != 0) gmres_write(hist, row(st.it, st.be) + ff::E(st.bea, 8, 2));
        s = Stage::Decide;
        break;
      // 20-21. Finish, or the next Arnoldi step of the cycle.
      case Stage::Decide: {
        const bool estimateDone = st.be <= tol || st.it >= limit;
        if (estimateDone && (st.bea <= tol || st.it >= limit)) {
          s = Stage::Finish;
          break;
        }
        // An estimate that is not a number counts as not converged.
        if (!estimateDone && hist != 0) gmres_write(hist, row(st.it, st.be) + "--");
        ++st.j;
        s = st.j <= m ? Stage::Step : Stage::Restart;
        break;
      }
      // 22. Restart: x := xc and the residual that starts the next cycle.
      case Stage::Restart:
        ++st.cycles;
        st.j = m;
        if (st.apA == 0.0 && !(st.be <= tol)) {
          st.xcThen = XcThen::Restart;
          s = Stage::Xc;
        } else {
          s = Stage::RestartSetX;
        }
        break;
      case Stage::RestartSetX:
        copy(a, a.xc, a.x);
        if (st.useTrueResidual == 1) {
          copy(a, a.x, a.w);
          return ask(1, at.w, 0, at.r, 0, Stage::ResidualFromA);
        }
        recurrence_residual(a);
        s = Stage::Cycle;
        break;
      // 23-28. The solution, the backward errors and the closing lines.
      case Stage::Finish:
        copy(a, a.xc, a.x);
        if (st.aA != 0.0) return ask(4, at.x, at.x, at.d, 1, Stage::XNorm);
        st.xNorm = 1.0;
        s = Stage::Close;
        break;
      case Stage::XNorm:
        st.xNorm = std::sqrt(a.d[0]);
        s = Stage::Close;
        break;
      case Stage::Close:
        close_solve(ctlInt, ctlReal, info, infoReal);
        return done(request);
    }
  }
}

}  // namespace tarvik
