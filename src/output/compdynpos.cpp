// Dynamic positioning of a body: the thin-aerofoil lift slope 2 pi applied to
// the projection of each panel on the y-z plane estimates how the side and
// vertical forces change with leeway and rake; the 2 x 2 linear system of
// these derivatives gives the two angle increments that cancel the force
// errors, and the body with its wake is turned by them.
#include "output/compdynpos.hpp"

#include <algorithm>
#include <cmath>

#include "run/fortfmt.hpp"
#include "run/messages.hpp"

namespace tarvik {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = 180.0 / kPi;

bool usable(double f) { return std::isfinite(f) && f != 0.0; }

// Secant factors (fl, fr) of one derivative row (dl, dr; dlPrev, drPrev of the
// previous call) for which fl dl l1 + fr dr r1 = dF1 and fl dlPrev l2 + fr
// drPrev r2 = dF2. They replace the unit factors only when both are finite
// and non-zero and the two corrections determine them: the 2 x 2 system of
// the predicted changes must not be singular to within rounding (as when one
// angle was left at round-off by both corrections, its column holds noise).
bool secant_row(double dl, double dr, double dlPrev, double drPrev, const DynPosMemory& m, double dF1,
                double dF2, double& fl, double& fr) {
  const double a11 = dl * m.l1, a12 = dr * m.r1, a21 = dlPrev * m.l2, a22 = drPrev * m.r2;
  const double d = a11 * a22 - a12 * a21;
  if (!(std::fabs(d) > 1e-8 * (std::fabs(a11) + std::fabs(a12)) * (std::fabs(a21) + std::fabs(a22))))
    return false;
  const double a = (a22 * dF1 - a12 * dF2) / d;
  const double b = (a11 * dF2 - a21 * dF1) / d;
  if (!usable(a) || !usable(b)) return false;
  fl = a;
  fr = b;
  return true;
}

// Largest force change that the two previous corrections predict in one row.
double predicted_scale(double dl, double dr, double dlPrev, double drPrev, const DynPosMemory& m) {
  return std::max({std::fabs(dl * m.l1), std::fabs(dr * m.r1), std::fabs(dlPrev * m.l2), std::fabs(drPrev * m.r2)});
}

// The angle line " leeway angle : " / " rake angle : " with the increment in degrees.
void print_angle(const std::string& label, double radians) {
  WRITEMSGLINE(label + ff::F(radians * kDeg, 10, 4) + " degrees ");
}

// Turns every corner of panels 1..n: rake about y, then leeway about z.
void turn_panels(Array<Panel>& panels, int n, double rakeDeg, double leewayDeg) {
  for (int i = 1; i <= n; ++i) {
    Panel& p = panels(i);
    for (int c = 1; c <= 4; ++c) {
      Vec3 yAxis(0, 1, 0), zAxis(0, 0, 1);
      const Vec3 q = ROTATEPOINT(p.corner(c), cfg.dpRefPoint, yAxis, rakeDeg);
      p.corner(c) = ROTATEPOINT(q, cfg.dpRefPoint, zAxis, leewayDeg);
    }
  }
}

// Solves a l + b r = dFy, e l + f r = dFz for the leeway l and the rake r.
// The system is singular when its determinant vanishes to within rounding
// against the square of its largest derivative (a single flat foil leaves
// 1e-32 of it, not exactly 0) or the increments are not finite: then false.
bool increments(const DpDerivatives& S, double dFy, double dFz, double& l, double& r) {
  const double det = S.yl * S.zr - S.yr * S.zl;
  const double big = std::max({std::fabs(S.yl), std::fabs(S.yr), std::fabs(S.zl), std::fabs(S.zr)});
  l = (S.zr / det) * dFy - (S.yr / det) * dFz;
  r = (S.yl / det) * dFz - (S.zl / det) * dFy;
  return std::fabs(det) > 1e-12 * big * big && std::isfinite(l) && std::isfinite(r);
}

// Solves with the derivatives S, or with the plain estimate D when the secant
// scaling of S has made the system singular (a correction that never turns
// would keep the same memory, and so the same singular system, for the rest
// of the run), prints the increments and turns body k. When both are
// singular nothing turns and false comes back with both increments 0.
bool solve_and_turn(int k, const DpDerivatives& S, const DpDerivatives& D, double dFy, double dFz,
                    double& dphiy, double& dphiz) {
  double l = 0, r = 0;
  if (!increments(S, dFy, dFz, l, r) && !increments(D, dFy, dFz, l, r)) {
    dphiy = 0.0;
    dphiz = 0.0;
    WRITEMSGLINE(" Singular system of force derivatives: leeway and rake angles not changed");
    return false;
  }
  dphiz = l;
  dphiy = r;
  print_angle(" leeway angle : ", dphiz);
  print_angle(" rake angle : ", dphiy);

  Body& b = sys.bodies(k);
  turn_panels(b.panels, b.nPanels, dphiy * kDeg, dphiz * kDeg);
  turn_panels(b.wakePanels, b.nWakePanels, dphiy * kDeg, dphiz * kDeg);
  return true;
}

}  // namespace

DpDerivatives dp_flat_plate_derivatives(const Body& b) {
  double syl = 0, syr = 0, szl = 0, szr = 0;
  for (int i = 1; i <= b.nPanels; ++i) {
    const Panel& p = b.panels(i);
    const Vec3& n = p.normal;
    const double w = 0.5 * p.area * std::sqrt(n[1] * n[1] + n[2] * n[2]) / VECNORM(n);
    const double theta = std::atan2(n[1], n[2]);
    const double s = std::sin(theta), c = std::cos(theta);
    syl -= w * s * s;
    syr += w * s * c;
    szl -= w * s * c;
    szr += w * c * c;
  }
  const Vec3& v = cfg.vInf;
  const double beta = std::atan2(v[1], v[0]);
  const double K = kPi * cfg.rho * VECDOT(v, v) * std::cos(beta);
  return {K * syl, K * syr, K * szl, K * szr};
}

DpSecant dp_secant_factors(const DpDerivatives& D, const DpDerivatives& Dp, const DynPosMemory& m, double Fy,
                           double Fz, double Ty, double Tz, int nDue) {
  DpSecant f;
  const double tol = state.dpSecantTol;
  const bool off = std::fabs(Ty - Fy) > tol * std::fabs(Ty) || std::fabs(Tz - Fz) > tol * std::fabs(Tz);
  if (cfg.dpAccel != 1 || nDue <= 2 || m.nCalls < 2 || !off) return f;

  // A row that the corrections hardly moved (a force held on its target while
  // the other is trimmed) has only round-off to learn from: it keeps 1.
  const double sy = predicted_scale(D.yl, D.yr, Dp.yl, Dp.yr, m);
  const double sz = predicted_scale(D.zl, D.zr, Dp.zl, Dp.zr, m);
  const double floor = 1e-8 * std::max(sy, sz);

  // Force changes produced by the last two corrections.
  if (sy > floor) f.rowY = secant_row(D.yl, D.yr, Dp.yl, Dp.yr, m, Fy - m.Fy1, m.Fy1 - m.Fy2, f.fa, f.fb);
  if (sz > floor) f.rowZ = secant_row(D.zl, D.zr, Dp.zl, Dp.zr, m, Fz - m.Fz1, m.Fz1 - m.Fz2, f.fc, f.fd);
  return f;
}

void COMPDYNPOS(int k, double Fy, double Fz, double Ty, double Tz, double& dphiy, double& dphiz, int nDue) {
  DynPosMemory& m = state.dpMemory;
  const DpDerivatives D = dp_flat_plate_derivatives(sys.bodies(k));
  const DpSecant f = dp_secant_factors(D, m.D, m, Fy, Fz, Ty, Tz, nDue);
  const DpDerivatives S{f.fa * D.yl, f.fb * D.yr, f.fc * D.zl, f.fd * D.zr};

  if (!solve_and_turn(k, S, D, Ty - Fy, Tz - Fz, dphiy, dphiz)) return;

  // The stored estimate stays the unscaled flat-plate one.
  m.Dprev = m.D;
  m.D = D;
  m.l2 = m.l1;
  m.r2 = m.r1;
  m.l1 = dphiz;
  m.r1 = dphiy;
  m.Fy2 = m.Fy1;
  m.Fz2 = m.Fz1;
  m.Fy1 = Fy;
  m.Fz1 = Fz;
  ++m.nCalls;
}

void COMPDYNPOS2(int k, double Fy, double Fz, double Ty, double Tz, double& dphiy, double& dphiz, double gy,
                 double gz) {
  const DpDerivatives D = dp_flat_plate_derivatives(sys.bodies(k));
  const DpDerivatives S{gy * D.yl, gy * D.yr, gz * D.zl, gz * D.zr};
  solve_and_turn(k, S, S, Ty - Fy, Tz - Fz, dphiy, dphiz);
}

}  // namespace tarvik
