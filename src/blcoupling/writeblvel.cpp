// Surface velocities of one body station by station for the boundary-layer
// solver: arc lengths along the polyline of panel centres of each chordwise
// strip, the stagnation panel of each strip, a linear stretch that brings every
// strip's stagnation panel onto one common split index, and the velocity at the
// stretched points by three-point Lagrange interpolation in arc length.
#include "blcoupling/writeblvel.hpp"

#include <cmath>
#include <string>

#include "blcoupling/blfiles.hpp"
#include "blcoupling/blstate.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"
#include "run/textfile.hpp"
#include "run/vecmath.hpp"

namespace tarvik {

namespace {

enum class StagSpeed { Chordwise, Total };

constexpr int kNoStagnation = 10000;

const Panel& strip_panel(const Body& b, int j, int p) {
  return b.panels(static_cast<std::int64_t>(b.nChord) * (j - 1) + p);
}

// 3.1 Arc length at the panel centres, from the trailing-edge point (midpoint
// of edge 1 of the first panel).
void strip_arc_lengths(const Body& b, int j) {
  DArray& L = blState.blArcLen;
  L(j, 1) = VECNORM(strip_panel(b, j, 1).edgeMidRelVec(1));
  for (int p = 1; p < b.nChord; ++p)
    L(j, p + 1) = L(j, p) + VECDIST(strip_panel(b, j, p + 1).centre, strip_panel(b, j, p).centre);
}

// Chordwise speed: length of the projection of vTotal on the direction t from
// the edge-1 midpoint to the edge-3 midpoint, formed as |t (v.t)/|t|^2|.
double chordwise_speed(const Panel& p) {
  const Vec3 t = p.edgeMidRelVec(3) - p.edgeMidRelVec(1);
  return VECNORM(t * (VECDOT(p.vTotal, t) / VECDOT(t, t)));
}

// 3.2 Panel of least speed among those whose centre lies within the middle
// half of the strip's arc length; the lowest panel number wins a tie.
int strip_stagnation_panel(const Body& b, int j, StagSpeed measure) {
  const DArray& L = blState.blArcLen;
  const double total = L(j, b.nChord);
  double best = 10000.0;
  int s = kNoStagnation;
  for (int p = 1; p <= b.nChord; ++p) {
    const Panel& pan = strip_panel(b, j, p);
    const double speed = measure == StagSpeed::Chordwise ? chordwise_speed(pan) : VECNORM(pan.vTotal);
    if (speed < best && L(j, p) >= 0.25 * total && L(j, p) <= 0.75 * total) {
      s = p;
      best = speed;
    }
  }
  return s;
}

// 4. The mean stagnation panel, rounded half away from zero.
int common_split_index(int nS) {
  long long sum = 0;
  for (int j = 1; j <= nS; ++j) sum += blState.blStagStrip(j);
  const double mean = static_cast<double>(sum) / nS;
  return static_cast<int>(mean >= 0 ? mean + 0.5 : mean - 0.5);
}

// The stretch and the interpolation need two panels on each side of the split
// and of every strip's stagnation panel.
void check_layout(int i, const Body& b, int k) {
  const int nC = b.nChord;
  for (int j = 1; j <= b.nSpan; ++j) {
    const int s = blState.blStagStrip(j);
    const bool ok = k >= 3 && k <= nC - 2 && s >= 2 && s <= nC - 1 && (k < 4 || s >= 3);
    if (ok) continue;
    const std::string where =
        s == kNoStagnation ? "no stagnation panel found" : "stagnation panel " + ff::I0(s);
    stop_run("Error ! Boundary layer coupling of body " + ff::I0(i) + ": strip " + ff::I0(j) + " (" + where +
             ", split index " + ff::I0(k) + ", " + ff::I0(nC) +
             " panels per strip) leaves too few panels on a side of the stagnation point. Refine the "
             "chordwise mesh.");
  }
}

// 5.1 Stretched arc lengths: the first side maps L(k-1) onto L(s-1), the
// second side L(k+1) onto L(s+1), the ends stay in place.
void stretch_strip(int j, int s, int k, int nC) {
  const DArray& L = blState.blArcLen;
  DArray& A = blState.blArcAligned;
  for (int p = 1; p <= k - 1; ++p)
    A(j, p) = L(j, p) + (L(j, p) - L(j, 1)) * (L(j, s - 1) - L(j, k - 1)) / (L(j, k - 1) - L(j, 1));
  A(j, k) = L(j, s);
  for (int p = k + 1; p <= nC; ++p)
    A(j, p) = L(j, p) + (L(j, p) - L(j, nC)) * (L(j, s + 1) - L(j, k + 1)) / (L(j, k + 1) - L(j, nC));
}

// Point and velocity at arc length a on strip j: the point on the polyline of
// centres, the velocity by Lagrange interpolation over three panels.
void interpolate_at(const Body& b, int j, double a, Vec3& x, Vec3& v) {
  const DArray& L = blState.blArcLen;
  const int nC = b.nChord;
  int i = 1;
  while (i < nC - 1 && a > L(j, i + 1)) ++i;
  const Vec3& c0 = strip_panel(b, j, i).centre;
  const Vec3& c1 = strip_panel(b, j, i + 1).centre;
  x = c0 + (c1 - c0) * (std::fabs(a - L(j, i)) / VECDIST(c1, c0));
  const int first = i == 1 ? 1 : i - 1;
  v = Vec3();
  for (int m = first; m <= first + 2; ++m) {
    double w = 1.0;
    for (int n = first; n <= first + 2; ++n)
      if (n != m) w *= (a - L(j, n)) / (L(j, m) - L(j, n));
    v += w * strip_panel(b, j, m).vTotal;
  }
}

std::string point_line(const Vec3& x, const Vec3& v) {
  std::string s;
  for (int c = 1; c <= 3; ++c) s += ff::E(x(c), 15, 7);
  for (int c = 1; c <= 3; ++c) s += ff::E(v(c), 15, 7);
  return s;
}

// 5.2 The nC-1 points of strip j: panel 1, the interpolated first side, the
// panels beside the stagnation panel, the interpolated second side.
void write_strip(TextFile& f, const Body& b, int j, int s, int k) {
  const DArray& A = blState.blArcAligned;
  Vec3 x, v;
  f.line(point_line(strip_panel(b, j, 1).centre, strip_panel(b, j, 1).vTotal));
  for (int q = 2; q <= k - 2; ++q) {
    interpolate_at(b, j, A(j, q), x, v);
    f.line(point_line(x, v));
  }
  f.line(point_line(strip_panel(b, j, s - 1).centre, strip_panel(b, j, s - 1).vTotal));
  f.line(point_line(strip_panel(b, j, s + 1).centre, strip_panel(b, j, s + 1).vTotal));
  for (int q = k + 2; q <= b.nChord; ++q) {
    interpolate_at(b, j, A(j, q), x, v);
    f.line(point_line(x, v));
  }
}

void write_bl_velocities(int i, StagSpeed measure) {
  Body& b = sys.bodies(i);
  const int nC = b.nChord, nS = b.nSpan;
  for (int j = 1; j <= nS; ++j) {
    blState.blStagStrip(j) = kNoStagnation;
    strip_arc_lengths(b, j);
    blState.blStagStrip(j) = strip_stagnation_panel(b, j, measure);
  }
  const int k = common_split_index(nS);
  b.iStag = k;
  check_layout(i, b, k);

  TextFile f(bl_solver_dir() + bl_file_name("velVyrn_", i, ".dat"), TextFile::Mode::Replace);
  f.line(" Velocities on side 1 from Tarvik for Vyrn");
  f.line(ff::I(nC - 1, 4) + ff::I(nS, 4));
  for (int j = 1; j <= nS; ++j) {
    const int s = blState.blStagStrip(j);
    stretch_strip(j, s, k, nC);
    write_strip(f, b, j, s, k);
  }
  f.close();
}

}  // namespace

void WRITEBLVEL(int i) { write_bl_velocities(i, StagSpeed::Chordwise); }

void WRITEBLVEL2(int i) { write_bl_velocities(i, StagSpeed::Total); }

}  // namespace tarvik
