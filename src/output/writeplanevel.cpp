// Velocity on a parallelogram of probe points written as an ordered Tecplot
// point zone, and the per-panel lists of pressure, area and surface velocity
// of every body.
#include "output/writeplanevel.hpp"

#include "output/resultnodes.hpp"
#include "panels/compindvel.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/textfile.hpp"

namespace tarvik {

namespace {

// Fixed-width exponent form shared by both lists of WRITEPRESSVEL, which add the separators
// themselves.
std::string e15(double v) { return ff::E(v, 15, 7); }

void write_header(TextFile& f, int na, int nb) {
  const std::string t = time_text(state.simTime);
  write_file_header(
      f, {formatted("TITLE = \"Velocities in a plane\""), free_format("VARIABLES = X,Y,Z,Vx,Vy,Vz")});
  // nb comes first in size_line because WRITEPLANEVEL runs j fastest: with na = 2 and nb = 3 the
  // zone is two rows of three points. The six types match the six VARIABLES.
  const std::vector<HeaderLine> header = {
      formatted("ZONE T=\"" + t + " s\""),
      strand_line(1, t),
      size_line(nb, na),
      free_format("DATAPACKING=POINT"),
      formatted(single_types(6)),
  };
  for (const HeaderLine& h : header) f.lines(h.lines);
}

}  // namespace

void WRITEPLANEVEL(const Vec3& P0, const Vec3& P1, const Vec3& P2, int na, int nb, int mode) {
  // Sampling starts one step away from P0: for P0 = (0,0,0), P1 = (4,0,0) and na = 4, da is
  // (1,0,0) and i adds 1, 2, 3, 4 to x, so the far edge is reached and the near one left out.
  const Vec3 da = (P1 - P0) / static_cast<double>(na);
  const Vec3 db = (P2 - P0) / static_cast<double>(nb);
  TextFile f(result_path("plane_velocities.dat"), mode == 1 ? TextFile::Mode::Whole : TextFile::Mode::Append);
  write_header(f, na, nb);
  for (int i = 1; i <= na; ++i)
    for (int j = 1; j <= nb; ++j) {
      const Vec3 p = P0 + static_cast<double>(i) * da + static_cast<double>(j) * db;
      Vec3 v;
      PLANEVELOCITIES(p.x(), p.y(), p.z(), 1, v);
      std::string s;
      // Same order as VARIABLES in write_header.
      for (const double x : {p.x(), p.y(), p.z(), v.x(), v.y(), v.z()}) s += ff::F(x, 15, 7);
      f.line(s);
    }
  f.close();
}

void WRITEPRESSVEL() {
  // Stops at nBodies, so the free surface stored at nBodies + 1 gets no lists.
  for (int ib = 1; ib <= cfg.nBodies; ++ib) {
    const Body& b = sys.bodies(ib);
    TextFile press(result_path("press_body_" + ff::I4z(ib) + ".dat"), TextFile::Mode::Replace);
    TextFile vel(result_path("vel_full_body_" + ff::I4z(ib) + ".dat"), TextFile::Mode::Replace);
    for (int k = 1; k <= b.nPanels; ++k) {
      const Panel& p = b.panels(k);
      press.line(ff::I0(k) + " " + e15(p.centre.x()) + " " + e15(p.centre.y()) + " " + e15(p.centre.z()) +
                 " " + e15(p.pres) + " " + e15(p.area));
    }
    for (int j = 1; j <= b.nSpan; ++j)
      for (int i = 1; i <= b.nChord; ++i) {
        // One-based index with the chord running fastest: nChord = 10, j = 3, i = 2 gives panel
        // 22.
        const Panel& p = b.panels((j - 1) * b.nChord + i);
        vel.line(" " + e15(p.centre.x()) + ", " + e15(p.centre.y()) + ", " + e15(p.centre.z()) + ", " +
                 e15(p.vTotal.x()) + ", " + e15(p.vTotal.y()) + ", " + e15(p.vTotal.z()));
      }
    press.close();
    vel.close();
  }
}

}  // namespace tarvik
