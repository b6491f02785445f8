// Boundary-layer results of one body: transpiration velocity (the normal
// velocity that stands in for the displacement effect of the layer) and wall
// shear stress at the aligned points of every strip, gaps and failed strips
// filled from their neighbours, then interpolated in arc length onto the panel
// centres with under-relaxation of the transpiration velocity.
#include "blcoupling/blresults.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "blcoupling/blfiles.hpp"
#include "blcoupling/blstate.hpp"
#include "run/fortfmt.hpp"
#include "run/listread.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

constexpr double kFailMark = -1e10;   // the strip failed in this half
constexpr double kEmptyMark = -2e10;  // no usable value
constexpr double kFailValue = 1e10;   // a transpiration velocity at or above it marks a failure

// Per-call work tables at the aligned points: V transpiration velocity, T shear stress.
struct Work {
  DArray V;       // (nS, nC)
  Array<Vec3> T;  // (nS, nC)
  int nS, nC, k, s1, s2;
};

// A result file that the solver left missing, cut or damaged cannot be told
// from one without a layer: taking it as zero would give wrong viscous forces
// with no sign of it (a full disk cuts the files the solver writes), so the
// run stops, naming the file and what is wrong with it.
[[noreturn]] void bad_result_file(const std::string& path, const std::string& what) {
  stop_run("Error ! The boundary layer result file " + path + " " + what + ".");
}

// Stops when a row of block b (0-based) and strip j could not be read, or
// when a value that the coupling uses is not a finite number.
void check_row(const std::string& path, ListStatus st, int b, int j, const double* used, int nUsed) {
  const std::string where = " in block " + ff::I0(b + 1) + ", strip " + ff::I0(j);
  if (st == ListStatus::EndOfFile) bad_result_file(path, "ends" + where + "; it has been cut");
  if (st != ListStatus::Ok) bad_result_file(path, "has an unreadable row" + where);
  for (int n = 0; n < nUsed; ++n)
    if (!std::isfinite(used[n])) bad_result_file(path, "holds a value that is not a finite number" + where);
}

// True when nothing but blank lines is left in src (a file may end with some).
bool only_blank_lines_left(const LineSource& src) {
  const auto& lines = src.all();
  return std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(src.position()), lines.end(),
                     [](const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; });
}

// 3. One transpiration file: a header line, then blocks of a block line and
// one line per strip. Block b lies at aligned point k-s1-2-b (first half) or
// k+s2+2+b (second half), moving away from the stagnation point; the solver
// writes one block for each of the nBlocks points from the half's second
// computed point to the end of its side. Returns 1 when the first block
// marks a failed strip.
int read_transpiration(const std::string& path, int part, int nBlocks, Work& w) {
  LineSource src;
  std::string line;
  if (!src.load(path)) bad_result_file(path, "cannot be read");
  if (!src.next(line)) bad_result_file(path, "is empty");
  int failed = 0, b = 0;
  for (; !only_blank_lines_left(src) && src.next(line); ++b) {
    const int m = part == 1 ? w.k - w.s1 - 2 - b : w.k + w.s2 + 2 + b;
    const int mPrev = part == 1 ? m + 1 : m - 1;  // one point nearer the stagnation point
    for (int j = 1; j <= w.nS; ++j) {
      int station = 0;
      double v = 0, extra = 0;
      check_row(path, list_read(src, {&station, &v, &extra}), b, j, &v, 1);
      v = std::max(v, 0.0);  // a negative velocity counts as 0
      if (b == 0 && v >= kFailValue) failed = 1;
      if (m < 1 || m > w.nC) continue;  // more blocks than points on the side
      double& slot = w.V(j, m);
      if (b == 0) {
        slot = v >= kFailValue ? kFailMark : v;
      } else if (w.V(j, mPrev) == kFailMark) {
        slot = kFailMark;
      } else {
        slot = v >= kFailValue ? kEmptyMark : v;
      }
    }
  }
  if (b < nBlocks)
    bad_result_file(path,
                    "ends after " + ff::I0(b) + " of its " + ff::I0(nBlocks) + " blocks; it has been cut");
  return failed;
}

// 4. The two result tables: three header lines, then nC-1 blocks of nS rows
// of 13 numbers, the 10th to 12th the shear stress. The first half comes
// backwards from the last file point; each half keeps its computed points.
void read_stress_tables(const std::string (&path)[2], Work& w) {
  LineSource src[2];
  std::string line;
  for (int h = 0; h < 2; ++h) {
    if (!src[h].load(path[h])) bad_result_file(path[h], "cannot be read");
    for (int l = 0; l < 3; ++l)
      if (!src[h].next(line)) bad_result_file(path[h], "ends inside its three header lines");
  }
  double row[13];
  std::vector<ListTarget> targets;
  for (double& x : row) targets.push_back(&x);
  for (int b = 0; b <= w.nC - 2; ++b) {
    for (int h = 0; h < 2; ++h) {
      const int m = h == 0 ? w.nC - 1 - b : b + 2;
      const bool keep = h == 0 ? m <= w.k - 1 - w.s1 : b >= w.k + w.s2;
      for (int j = 1; j <= w.nS; ++j) {
        std::fill(std::begin(row), std::end(row), 0.0);
        check_row(path[h], list_read(src[h], targets), b, j, &row[9], keep ? 3 : 0);
        if (keep) w.T(j, m) = Vec3(row[9], row[10], row[11]);
      }
    }
  }
}

// 5. A missing entry of strip j at point m takes, for the first strip, the
// second strip's usable value at m or else its own value one point nearer the
// stagnation point (mPrev); for a middle strip its own value at mPrev; for
// the last strip the strip before it at m.
void fill_entry(Work& w, int j, int m, int mPrev) {
  if (w.V(j, m) >= -1) return;
  if (j == 1)
    w.V(j, m) = (w.nS >= 2 && w.V(2, m) > -1) ? w.V(2, m) : w.V(1, mPrev);
  else if (j < w.nS)
    w.V(j, m) = w.V(j, mPrev);
  else
    w.V(j, m) = w.V(w.nS - 1, m);
}

void fill_missing(Work& w) {
  for (int j = 1; j <= w.nS; ++j)
    for (int m = w.k + 2; m <= w.nC; ++m) fill_entry(w, j, m, m - 1);
  for (int j = 1; j <= w.nS; ++j)
    for (int m = w.k - 1; m >= 1; --m) fill_entry(w, j, m, m + 1);
}

// 6. Panels of one strip: the end panels and the interpolated ranges are
// under-relaxed by r, the three panels at the stagnation point take V as is.
// The panels of an exhausted side (keep1: panels 1..k-1, keep2: k+1..nC)
// are left as they are.
void panels_of_strip(Body& b, const Work& w, int j, double r, bool keep1, bool keep2) {
  const DArray& L = blState.blArcLen;
  const DArray& A = blState.blArcAligned;
  auto kept = [&](int p) { return (keep1 && p < w.k) || (keep2 && p > w.k); };
  auto panel = [&](int p) -> Panel& { return b.panels(static_cast<std::int64_t>(w.nC) * (j - 1) + p); };
  auto set_stress = [](Panel& p, const Vec3& t) {
    p.tauViscX = t[0];
    p.tauViscY = t[1];
    p.tauViscZ = t[2];
  };
  auto at_point = [&](int p, bool relax) {
    if (kept(p)) return;
    Panel& pan = panel(p);
    pan.sigmaBL = relax ? (1 - r) * pan.sigmaBL + r * w.V(j, p) : w.V(j, p);
    set_stress(pan, w.T(j, p));
  };
  auto interpolated = [&](int from, int to) {
    int i = 1;
    for (int p = from; p <= to; ++p) {
      const double a = L(j, p);
      while (i < w.nC - 1 && a > A(j, i + 1)) ++i;
      if (kept(p)) continue;
      const double t = (a - A(j, i)) / (A(j, i + 1) - A(j, i));
      Panel& pan = panel(p);
      pan.sigmaBL = (1 - r) * pan.sigmaBL + r * (w.V(j, i) + t * (w.V(j, i + 1) - w.V(j, i)));
      set_stress(pan, w.T(j, i) + t * (w.T(j, i + 1) - w.T(j, i)));
    }
  };
  at_point(1, true);
  interpolated(2, w.k - 2);
  for (int p = w.k - 1; p <= w.k + 1; ++p) at_point(p, false);
  interpolated(w.k + 2, w.nC - 1);
  at_point(w.nC, true);
}

}  // namespace

bool bl_side_exhausted(const Body& b, int part, int shift) {
  // The half's second computed point, the first with a transpiration block.
  const int second = part == 1 ? b.iStag - shift - 2 : b.iStag + shift + 2;
  return second < 1 || second > b.nChord;
}

void READBLRESULTS(int i) {
  Body& b = sys.bodies(i);
  Work w;
  w.nS = b.nSpan;
  w.nC = b.nChord;
  w.k = b.iStag;
  w.s1 = blState.blStagShiftP1;
  w.s2 = blState.blStagShiftP2;

  // 1.-2. No failure yet; every point empty except the stagnation point, its
  // two neighbours and the points the shifts leave out, which hold 0.
  blState.blFailP1 = 0;
  blState.blFailP2 = 0;
  w.V.allocate(w.nS, w.nC);
  w.V.fill(kEmptyMark);
  w.T.allocate(w.nS, w.nC);
  for (int j = 1; j <= w.nS; ++j)
    for (int m = std::max(1, w.k - 1 - w.s1); m <= std::min(w.nC, w.k + 1 + w.s2); ++m) w.V(j, m) = 0;

  // The blocks of each transpiration file: the points from the half's second
  // computed point to the end of its side.
  const std::string dir = bl_solver_dir();
  const int nBlocks1 = std::max(0, w.k - w.s1 - 2), nBlocks2 = std::max(0, w.nC - w.k - w.s2 - 1);
  if (read_transpiration(dir + bl_file_name("vtran_", i, "_p1.dat"), 1, nBlocks1, w)) blState.blFailP1 = 1;
  if (read_transpiration(dir + bl_file_name("vtran_", i, "_p2.dat"), 2, nBlocks2, w)) blState.blFailP2 = 1;
  read_stress_tables(
      {dir + bl_file_name("tec_body_", i, "_p1.dat"), dir + bl_file_name("tec_body_", i, "_p2.dat")}, w);
  fill_missing(w);

  const bool keep1 = bl_side_exhausted(b, 1, w.s1), keep2 = bl_side_exhausted(b, 2, w.s2);
  for (int j = 1; j <= w.nS; ++j) panels_of_strip(b, w, j, cfg.blRelax, keep1, keep2);

  // 7. Output copies for the result writers.
  for (int p = 1; p <= b.nPanels; ++p) {
    Panel& pan = b.panels(p);
    pan.VBL = pan.sigmaBL;
    pan.D2 = pan.tauViscX;
    pan.D3 = pan.tauViscY;
    pan.D4 = pan.tauViscZ;
  }
}

}  // namespace tarvik
