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
// continues with its result. They are listed phase by phase (start of the
// solve, Arnoldi step, convergence test, restart and end), and a stage's
// place in the list selects its phase.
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
  Close,
  Suspend  // a request is with the caller (or the solve is done)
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

// The areas of the workspace as pointers.
Areas areas_of(int nloc, int m, const GmresLayout& at, DArray& work) {
  const auto p = [&work](std::int64_t pos) { return work.data() + (pos - 1); };
  return Areas{p(at.x), p(at.b),  p(at.r), p(at.w), p(at.V), p(at.H), p(at.d),
               p(at.y), p(at.xc), p(at.s), p(at.c), nloc,    m};
}

// One call of the procedure: the areas, the settings and the output of the
// solve, and the stages grouped by phase. A phase runs stages until one
// hands a request to the caller (Suspend) or passes on to another phase.
class Iteration {
 public:
  Iteration(int nloc, int m, const GmresLayout& at, DArray& work, LArray& request, const IArray& ctlInt,
            const DArray& ctlReal, LArray& info, DArray& infoReal)
      : at_(at),
        a_(areas_of(nloc, m, at, work)),
        request_(request),
        ctlInt_(ctlInt),
        ctlReal_(ctlReal),
        info_(info),
        infoReal_(infoReal),
        left_(ctlInt(4) == 1 || ctlInt(4) == 3),
        right_(ctlInt(4) == 2 || ctlInt(4) == 3),
        modified_(ctlInt(5) == 0 || ctlInt(5) == 1),
        iterative_(ctlInt(5) == 1 || ctlInt(5) == 3),
        tol_(ctlReal(1)),
        limit_(ctlInt(7)),
        hist_(ctlInt(3)),
        warn_(ctlInt(2)) {}

  void run() {
    Stage s = st.resume;
    while (s != Stage::Suspend) {
      if (s < Stage::Cycle)
        s = start_of_solve(s);
      else if (s < Stage::Xc)
        s = arnoldi_step(s);
      else if (s < Stage::Restart)
        s = convergence_test(s);
      else
        s = restart_or_finish(s);
    }
  }

 private:
  // Hands an operation to the caller and remembers where to resume.
  Stage ask(int code, std::int64_t p, std::int64_t q, std::int64_t z, int count, Stage next) {
    request_(1) = code;
    request_(2) = p;
    request_(3) = q;
    request_(4) = z;
    request_(5) = count;
    st.resume = next;
    return Stage::Suspend;
  }
  // Ends the solve: the next call starts a new one.
  Stage done() {
    st.resume = Stage::Start;
    request_(1) = 0;
    return Stage::Suspend;
  }
  // Immediate end (steps 3 and 7): zero results, no iteration.
  Stage end_without_iteration() {
    info_(1) = 0;
    info_(2) = 0;
    infoReal_(1) = 0.0;
    infoReal_(2) = 0.0;
    return done();
  }
  std::int64_t posV(int j) const { return at_.V + static_cast<std::int64_t>(j - 1) * a_.nloc; }
  void copy(const double* from, double* to) const {
    const int one = 1;
    dcopy_(&a_.nloc, from, &one, to, &one);
  }

  Stage start_of_solve(Stage s);
  Stage arnoldi_step(Stage s);
  Stage convergence_test(Stage s);
  Stage restart_or_finish(Stage s);

  const GmresLayout& at_;
  const Areas a_;
  LArray& request_;
  const IArray& ctlInt_;
  const DArray& ctlReal_;
  LArray& info_;
  DArray& infoReal_;
  const bool left_, right_, modified_, iterative_;
  const double tol_;
  const int limit_, hist_, warn_;
};

// Steps 1 to 7: the norm of b, the backward-error scalings and the initial
// residual (also the true residual that starts a cycle after a restart).
Stage Iteration::start_of_solve(Stage s) {
  const int nloc = a_.nloc;
  switch (s) {
    case Stage::Start:
      st = CoreState{};
      st.useTrueResidual = ctlInt_(8);
      if (ctlInt_(6) == 0)
        for (int k = 0; k < nloc; ++k) a_.x[k] = 0.0;
      return ask(4, at_.b, at_.b, at_.d, 1, Stage::BNorm);
    case Stage::BNorm:
      st.bNorm = std::sqrt(a_.d[0]);
      if (st.bNorm == 0.0) {
        for (int k = 0; k < nloc; ++k) a_.x[k] = 0.0;
        if (warn_ != 0)
          gmres_write_block(warn_, " WARNING GMRES : ",
                            {text("       Null right hand side"), text("       solution set to zero")});
        history_row_zero(hist_);
        return end_without_iteration();
      }
      st.aA = ctlReal_(2);
      st.ab = ctlReal_(3);
      if (st.aA == 0.0 && st.ab == 0.0) st.ab = st.bNorm;
      st.apA = ctlReal_(4);
      st.apb = ctlReal_(5);
      if (st.apA == 0.0 && st.apb == 0.0) {
        if (left_) return ask(2, at_.b, 0, at_.r, 0, Stage::P1bDot);
        st.apb = st.bNorm;
      }
      return Stage::Residual;
    case Stage::P1bDot:
      return ask(4, at_.r, at_.r, at_.d, 1, Stage::P1bNorm);
    case Stage::P1bNorm:
      st.apb = std::sqrt(a_.d[0]);
      return Stage::Residual;
    case Stage::Residual:
      if (ctlInt_(6) == 1) return ask(1, at_.x, 0, at_.r, 0, Stage::ResidualFromA);
      copy(a_.b, a_.r);
      return Stage::ResidualPrecond;
    case Stage::ResidualFromA:
      for (int k = 0; k < nloc; ++k) a_.r[k] = a_.b[k] - a_.r[k];
      return Stage::ResidualPrecond;
    case Stage::ResidualPrecond:
      if (left_) return ask(2, at_.r, 0, at_.w, 0, Stage::ResidualDot);
      copy(a_.r, a_.w);
      return Stage::ResidualDot;
    case Stage::ResidualDot:
      return ask(4, at_.w, at_.w, at_.d, 1, Stage::ResidualBeta);
    case Stage::ResidualBeta:
      st.beta = std::sqrt(a_.d[0]);
      if (st.cycles == 0 && st.beta == 0.0) {
        history_row_zero(hist_);
        if (warn_ != 0)
          gmres_write_block(
              warn_, " WARNING GMRES : ",
              {text("       Intial residual is zero"), text("       initial guess is solution")});
        return end_without_iteration();
      }
      return Stage::Cycle;
    default:
      return Stage::Cycle;
  }
}

// Steps 8 to 16: a cycle starts from w / beta; Arnoldi step j builds
// P1 A P2 V(:, j), orthogonalises it and rotates column j of H.
Stage Iteration::arnoldi_step(Stage s) {
  const int nloc = a_.nloc, m = a_.m, one = 1;
  switch (s) {
    case Stage::Cycle: {
      double* v1 = a_.v(1);
      for (int k = 0; k < nloc; ++k) v1[k] = a_.w[k] / st.beta;
      a_.g(1) = st.beta;
      for (int k = 2; k <= m + 1; ++k) a_.g(k) = 0.0;
      st.j = 1;
      return Stage::Step;
    }
    case Stage::Step:
      if (right_) return ask(3, posV(st.j), 0, at_.w, 0, Stage::AskAw);
      copy(a_.v(st.j), a_.w);
      return Stage::AskAw;
    case Stage::AskAw:
      return ask(1, at_.w, 0, at_.r, 0, Stage::AfterAw);
    case Stage::AfterAw:
      if (left_) return ask(2, at_.r, 0, at_.w, 0, Stage::OrthoInit);
      copy(a_.r, a_.w);
      return Stage::OrthoInit;
    case Stage::OrthoInit:
      for (int i = 1; i <= st.j; ++i) a_.h(i, st.j) = 0.0;
      st.pass = 1;
      st.sumProj = 0.0;
      return Stage::Ortho;
    // One pass against V(:, 1..j): one product per basis vector (modified),
    // or all j in one request and one matrix-vector update (classical).
    case Stage::Ortho:
      if (modified_) {
        st.i = 1;
        return ask(4, posV(1), at_.w, at_.d, 1, Stage::MgsDot);
      }
      return ask(4, posV(1), at_.w, at_.d, st.j, Stage::CgsDot);
    case Stage::MgsDot: {
      const double h = a_.d[0];
      a_.h(st.i, st.j) += h;
      st.sumProj += h * h;
      const double minus = -h;
      daxpy_(&nloc, &minus, a_.v(st.i), &one, a_.w, &one);
      ++st.i;
      if (st.i <= st.j) return ask(4, posV(st.i), at_.w, at_.d, 1, Stage::MgsDot);
      return Stage::WNormDot;
    }
    case Stage::CgsDot: {
      st.sumProj = 0.0;
      for (int i = 1; i <= st.j; ++i) {
        a_.h(i, st.j) += a_.d[i - 1];
        st.sumProj += a_.d[i - 1] * a_.d[i - 1];
      }
      const double minus = -1.0, plus = 1.0;
      dgemv_("N", &nloc, &st.j, &minus, a_.V, &nloc, a_.d, &one, &plus, a_.w, &one);
      return Stage::WNormDot;
    }
    case Stage::WNormDot:
      return ask(4, at_.w, at_.w, at_.d, 1, Stage::WNorm);
    // The iterative variants repeat the pass when cancellation was large.
    case Stage::WNorm:
      st.hn = std::sqrt(a_.d[0]);
      if (iterative_ && std::sqrt(st.sumProj) >= 2.0 * st.hn && st.pass < 3) {
        ++st.pass;
        st.sumProj = 0.0;
        return Stage::Ortho;
      }
      return Stage::Rotate;
    case Stage::Rotate:
      rotate_column(a_, ctlInt_(8));
      st.rho = std::fabs(a_.g(st.j + 1));
      st.it = st.cycles * m + st.j;
      if (st.apA != 0.0) {
        st.xcThen = XcThen::Norm;
        return Stage::Xc;
      }
      st.xcNorm = 1.0;
      return Stage::Estimate;
    default:
      return Stage::Xc;
  }
}

// Steps 17 to 21: the current iterate xc = x + P2 V y when it is needed, the
// backward error of the estimate, its confirmation on the true residual, and
// the decision to finish, go on or restart.
Stage Iteration::convergence_test(Stage s) {
  const int nloc = a_.nloc;
  switch (s) {
    case Stage::Xc:
      solve_small_system(a_);
      if (right_) return ask(3, at_.xc, 0, at_.r, 0, Stage::XcDone);
      copy(a_.xc, a_.r);
      return Stage::XcDone;
    case Stage::XcDone:
      for (int k = 0; k < nloc; ++k) a_.xc[k] = a_.x[k] + a_.r[k];
      if (st.xcThen == XcThen::Norm) return ask(4, at_.xc, at_.xc, at_.d, 1, Stage::XcNorm);
      return st.xcThen == XcThen::TrueResidual ? Stage::TrueResidual : Stage::RestartSetX;
    case Stage::XcNorm:
      st.xcNorm = std::sqrt(a_.d[0]);
      return Stage::Estimate;
    case Stage::Estimate:
      st.be = st.rho / (st.apA * st.xcNorm + st.apb);
      if (!(st.be <= tol_ || st.it >= limit_)) return Stage::Decide;
      st.useTrueResidual = 1;
      if (st.apA == 0.0) {
        st.xcThen = XcThen::TrueResidual;
        return Stage::Xc;
      }
      return Stage::TrueResidual;
    case Stage::TrueResidual:
      copy(a_.xc, a_.r);
      return ask(1, at_.r, 0, at_.w, 0, Stage::TrueFromA);
    case Stage::TrueFromA:
      for (int k = 0; k < nloc; ++k) a_.w[k] = a_.b[k] - a_.w[k];
      return ask(4, at_.w, at_.w, at_.d, 1, Stage::TrueNorm);
    case Stage::TrueNorm:
      st.trueNorm = std::sqrt(a_.d[0]);
      if (left_) return ask(2, at_.w, 0, at_.r, 0, Stage::BeaDot);
      copy(a_.w, a_.r);
      return Stage::BeaDot;
    case Stage::BeaDot:
      return ask(4, at_.r, at_.r, at_.d, 1, Stage::BeaNorm);
    case Stage::BeaNorm:
      st.bea = std::sqrt(a_.d[0]) / (st.apA * st.xcNorm + st.apb);
      if (hist_ != 0) gmres_write(hist_, row(st.it, st.be) + ff::E(st.bea, 8, 2));
      return Stage::Decide;
    case Stage::Decide: {
      const bool estimateDone = st.be <= tol_ || st.it >= limit_;
      if (estimateDone && (st.bea <= tol_ || st.it >= limit_)) return Stage::Finish;
      // An estimate that is not a number counts as not converged.
      if (!estimateDone && hist_ != 0) gmres_write(hist_, row(st.it, st.be) + "--");
      ++st.j;
      return st.j <= a_.m ? Stage::Step : Stage::Restart;
    }
    default:
      return Stage::Restart;
  }
}

// Steps 22 to 28: a restart from x := xc with the true or the recurrence
// residual, or the end with the solution, the backward errors and the
// closing lines of the history.
Stage Iteration::restart_or_finish(Stage s) {
  switch (s) {
    case Stage::Restart:
      ++st.cycles;
      st.j = a_.m;
      if (st.apA == 0.0 && !(st.be <= tol_)) {
        st.xcThen = XcThen::Restart;
        return Stage::Xc;
      }
      return Stage::RestartSetX;
    case Stage::RestartSetX:
      copy(a_.xc, a_.x);
      if (st.useTrueResidual == 1) {
        copy(a_.x, a_.w);
        return ask(1, at_.w, 0, at_.r, 0, Stage::ResidualFromA);
      }
      recurrence_residual(a_);
      return Stage::Cycle;
    case Stage::Finish:
      copy(a_.xc, a_.x);
      if (st.aA != 0.0) return ask(4, at_.x, at_.x, at_.d, 1, Stage::XNorm);
      st.xNorm = 1.0;
      return Stage::Close;
    case Stage::XNorm:
      st.xNorm = std::sqrt(a_.d[0]);
      return Stage::Close;
    default:
      close_solve(ctlInt_, ctlReal_, info_, infoReal_);
      return done();
  }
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
  Iteration(nloc, m, at, work, request, ctlInt, ctlReal, info, infoReal).run();
}

}  // namespace tarvik
