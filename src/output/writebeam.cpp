// Beam-model export of the last step's loads. The nodes of a structured body
// mesh are numbered along each strip boundary (nChord + 1 per boundary,
// nSpan + 1 boundaries); each panel is the quadrilateral of the four nodes at
// its corners, with its pressure and its viscous shear stress.
#include "output/writebeam.hpp"

#include <cstdint>

#include "output/resultnodes.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/textfile.hpp"

namespace tarvik {

namespace {

std::string e15(double v) { return ff::E(v, 15, 7); }

void write_node(TextFile& f, std::int64_t n, const Vec3& p) {
  f.line(ff::I0(n) + " " + e15(p.x()) + " " + e15(p.y()) + " " + e15(p.z()));
}

// Strip boundary i takes corner 1 of each panel of strip i and corner 4 of
// its last panel; the closing boundary takes corners 2 and 3 of the last strip.
void write_nodes(TextFile& f, const Body& b) {
  std::int64_t n = 0;
  for (int i = 1; i <= b.nSpan; ++i) {
    const int first = (i - 1) * b.nChord;
    for (int j = 1; j <= b.nChord; ++j) write_node(f, ++n, b.panels(first + j).corner(1));
    write_node(f, ++n, b.panels(first + b.nChord).corner(4));
  }
  const int first = (b.nSpan - 1) * b.nChord;
  for (int j = 1; j <= b.nChord; ++j) write_node(f, ++n, b.panels(first + j).corner(2));
  write_node(f, ++n, b.panels(first + b.nChord).corner(3));
}

void write_panels(TextFile& f, const Body& b) {
  std::int64_t k = 0;
  for (int i = 1; i <= b.nSpan; ++i)
    for (int j = 1; j <= b.nChord; ++j) {
      const Panel& p = b.panels((i - 1) * b.nChord + j);
      const std::int64_t a = static_cast<std::int64_t>(i - 1) * (b.nChord + 1) + j;
      f.line(ff::I0(++k) + " " + ff::I0(a) + " " + ff::I0(a + b.nChord + 1) + " " + ff::I0(a + b.nChord + 2) +
             " " + ff::I0(a + 1) + " " + e15(p.pres) + " " + e15(p.tauViscX) + e15(p.tauViscY) +
             e15(p.tauViscZ));
    }
}

}  // namespace

void WRITEBEAM() {
  for (int k = 1; k <= cfg.nBodies; ++k) {
    const Body& b = sys.bodies(k);
    TextFile nodes(result_path("nodes_body_" + ff::I4z(k) + "_4beam.dat"), TextFile::Mode::Replace);
    TextFile press(result_path("press_body_" + ff::I4z(k) + "_4beam.dat"), TextFile::Mode::Replace);
    if (b.nSpan > 0 && b.nChord > 0) write_nodes(nodes, b);
    nodes.close();
    write_panels(press, b);
    press.close();
  }
}

}  // namespace tarvik
