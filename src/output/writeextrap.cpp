// Trailing-edge extrapolation of a lifting body, strip by strip and from both
// sides of the edge: the quadratic through the doublet strengths of the three
// panels nearest the edge gives the doublet strength and its chordwise
// derivative there, the quadratic through three neighbouring strips its
// spanwise derivative, and the two derivatives along the dual basis of the
// panel directions give the trailing-edge velocity of each side.
#include "output/writeextrap.hpp"

#include <string>
#include <vector>

#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"

namespace tarvik {

namespace {

// Chordwise direction e1 (edge-3 midpoint to edge-1 midpoint), the side's
// direction e2 along the trailing edge, and their dual vectors.
struct PanelBasis {
  Vec3 e1, e2, e1s, e2s;
};

Vec3 unit(const Vec3& v) { return v / VECNORM(v); }

PanelBasis panel_basis(const Panel& p, int side) {
  PanelBasis B;
  B.e1 = unit(p.edgeMidPt(1) - p.edgeMidPt(3));
  B.e2 = side == 1 ? unit(p.corner(2) - p.corner(1)) : unit(p.corner(3) - p.corner(4));
  const double c = VECDOT(B.e1, B.e2);
  B.e1s = (B.e1 - c * B.e2) / (1.0 - c * c);
  B.e2s = (B.e2 - c * B.e1) / (1.0 - c * c);
  return B;
}

double half(const Panel& p, int edge) { return VECNORM(p.edgeMidRelVec(edge)); }

// Extrapolated values of one side of one strip.
struct SideStencil {
  int P[3] = {0, 0, 0};  // P0 (trailing-edge panel), P1, P2
  double s0 = 0, s2 = 0, sTE = 0;
  double muTE = 0, dmuTE = 0;
  Vec3 te;  // trailing-edge point of the side
};

SideStencil chordwise(const Body& b, int j, int side) {
  SideStencil S;
  const int p0 = side == 1 ? b.teFirst(j) : b.teLast(j);
  const int dir = side == 1 ? 1 : -1;
  for (int q = 0; q < 3; ++q) S.P[q] = p0 + dir * q;
  const Panel &P0 = b.panels(S.P[0]), &P1 = b.panels(S.P[1]), &P2 = b.panels(S.P[2]);
  if (side == 1) {
    S.s0 = half(P0, 3) + half(P1, 1);
    S.s2 = -(half(P2, 1) + half(P1, 3));
    S.sTE = S.s0 + half(P0, 1);
    S.te = P0.centre + P0.edgeMidRelVec(1);
  } else {
    S.s0 = -(half(P0, 1) + half(P1, 3));
    S.s2 = half(P2, 3) + half(P1, 1);
    S.sTE = S.s0 - half(P0, 3);
    S.te = P0.centre + P0.edgeMidRelVec(3);
  }
  // Lagrange quadratic through (s2, mu2), (0, mu1), (s0, mu0) and its slope at sTE.
  const double t = S.sTE, s0 = S.s0, s2 = S.s2;
  const double mu0 = P0.mu, mu1 = P1.mu, mu2 = P2.mu;
  S.muTE = t * (t - s0) / (s2 * (s2 - s0)) * mu2 + (t - s2) * (t - s0) / (s2 * s0) * mu1 +
           t * (t - s2) / ((s0 - s2) * s0) * mu0;
  S.dmuTE = (2 * t - s0) / (s2 * (s2 - s0)) * mu2 + ((t - s2) + (t - s0)) / (s2 * s0) * mu1 +
            ((t - s2) + t) / ((s0 - s2) * s0) * mu0;
  return S;
}

std::string f16(double v) { return ff::F(v, 16, 10); }

std::string extrap_record(const Vec3& x, double s, double phi, double v) {
  return f16(x.x()) + f16(x.y()) + f16(x.z()) + f16(s) + f16(phi) + f16(v);
}

// Panel record: centre, abscissa, doublet and the doublet-gradient velocity along e1*.
std::string panel_record(const Panel& p, int side, double s) {
  const Vec3 vMu = p.vTotal - p.vOnset - p.sigma * p.normal;
  return extrap_record(p.centre, s, p.mu, VECDOT(vMu, panel_basis(p, side).e1s));
}

std::string header(const std::string& vars) {
  ff::FreeRecord r;
  r << vars;
  return r.str();
}

void write_extrap_file(const Body& b, int j, int side, const SideStencil& S) {
  TextFile f("extrapolation_i_" + ff::I(j, 4) + (side == 1 ? "_jk1.dat" : "_jk2.dat"),
             TextFile::Mode::Replace);
  f.line(header("VARIABLES=x,y,z,dscurv,phi,v"));
  const std::string te = extrap_record(S.te, S.sTE, S.muTE, S.dmuTE);
  if (side == 2) f.line(te);
  const double s[3] = {S.s0, 0.0, S.s2};
  for (int q = 2; q >= 0; --q) f.line(panel_record(b.panels(S.P[q]), side, s[q]));
  if (side == 1) f.line(te);
  f.close();
}

// Length of the trailing-edge edge of strip i on a side.
double te_length(const Body& b, int i, int side) {
  return side == 1 ? VECNORM(b.panels(b.teFirst(i)).edgeVec(1)) : VECNORM(b.panels(b.teLast(i)).edgeVec(3));
}

// Spanwise derivative of muTE at strip j from the quadratic through three
// neighbouring strips (one-sided at the end strips); its terms also enter out(j).
double spanwise(const Body& b, int j, int side, const std::vector<SideStencil>& S, double vbe2, double& out) {
  const int n = b.nSpan;
  const int m = j == 1 ? 2 : (j == n ? n - 1 : j);  // middle strip of the stencil
  const double a = -(te_length(b, m, side) + te_length(b, m - 1, side)) / 2;
  const double bb = (te_length(b, m, side) + te_length(b, m + 1, side)) / 2;
  const double x = j == 1 ? a : (j == n ? bb : 0.0);
  const double c[3] = {(2 * x - bb) / (a * (a - bb)), (2 * x - a - bb) / (a * bb),
                       (2 * x - a) / ((bb - a) * bb)};
  const double sign = side == 1 ? -1.0 : 1.0;
  double d = 0.0;
  for (int q = 0; q < 3; ++q) {
    const double term = c[q] * S[static_cast<std::size_t>(m - 2 + q)].muTE;
    out += sign * 2.0 * vbe2 * term;
    d += term;
  }
  return d;
}

std::string vit_record(const Vec3& x, const Vec3& v) {
  std::string s;
  for (const double w : {x.x(), x.y(), x.z(), v.x(), v.y(), v.z()}) s += ff::F(w, 10, 4);
  return s;
}

}  // namespace

void WRITEEXTRAP(int k, int n, DArray& out) {
  const Body& b = sys.bodies(k);
  if (b.nChord < 3 || n < 3 || n > b.nSpan)
    stop_run("Error ! WRITEEXTRAP needs a body of at least 3 panels per strip and 3 strips.");

  TextFile vit[2];
  for (int side = 1; side <= 2; ++side) {
    vit[side - 1].open(side == 1 ? "vit_jk1.dat" : "vit_jk2.dat", TextFile::Mode::Replace);
    vit[side - 1].line(header("VARIABLES=x,y,z,Vx,Vy,Vz"));
  }
  for (int j = 1; j <= n; ++j) out(j) = 0.0;

  // 1. Chordwise extrapolation of every strip and side.
  std::vector<SideStencil> S[2];
  for (int side = 1; side <= 2; ++side)
    for (int j = 1; j <= n; ++j) {
      S[side - 1].push_back(chordwise(b, j, side));
      write_extrap_file(b, j, side, S[side - 1].back());
    }

  // 2. Trailing-edge velocities from the chordwise and spanwise derivatives.
  for (int j = 1; j <= n; ++j) {
    Vec3 V[2];
    for (int side = 1; side <= 2; ++side) {
      const SideStencil& st = S[side - 1][static_cast<std::size_t>(j - 1)];
      const Panel& P0 = b.panels(st.P[0]);
      const Vec3 vb = P0.vOnset + P0.sigma * P0.normal;
      const PanelBasis B = panel_basis(P0, side);
      const double dSpan = spanwise(b, j, side, S[side - 1], VECDOT(vb, B.e2s), out(j));
      V[side - 1] = vb + st.dmuTE * B.e1s + dSpan * B.e2s;
    }
    out(j) += VECDOT(V[1], V[1]) - VECDOT(V[0], V[0]);
    const Vec3 te = b.panels(b.teFirst(j)).edgeMidPt(1);
    for (int side = 1; side <= 2; ++side) vit[side - 1].line(vit_record(te, V[side - 1]));
  }
  for (TextFile& f : vit) f.close();
}

}  // namespace tarvik
