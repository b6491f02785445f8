// Geometry export for the APAME panel code: a NODES block holding four nodes
// per body and wake panel (corners are not shared), then a PANELS block with
// the body panels (type 1, their nodes and neighbours) and the wake panels
// (type 10, their nodes and the two trailing-edge panels that shed them).
#include "output/writeapame.hpp"

#include <cstdint>

#include "output/resultnodes.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/textfile.hpp"

namespace tarvik {

namespace {

// A count in five columns; a count too wide for them is written in full so
// that the block stays readable.
std::string count_field(std::int64_t n) { return n <= 99999 ? ff::I(n, 5) : ff::I0(n); }

// Integers in minimal width, separated by two blanks.
std::string int_record(std::initializer_list<std::int64_t> v) {
  std::string s;
  for (std::int64_t x : v) s += (s.empty() ? "" : "  ") + ff::I0(x);
  return s;
}

void write_corner_nodes(TextFile& f, const Array<Panel>& panels, int n) {
  for (int i = 1; i <= n; ++i)
    for (int c = 1; c <= 4; ++c) {
      const Vec3& p = panels(i).corner(c);
      ff::FreeRecord r;
      r << p.x() << p.y() << p.z();
      f.lines(r.lines());
    }
}

void write_body(int k) {
  const Body& b = sys.bodies(k);
  const std::int64_t nCells = static_cast<std::int64_t>(b.nChord + b.nWakeRows) * b.nSpan;
  TextFile f(result_path("geometry_body_" + ff::I4z(k) + "_apame.dat"), TextFile::Mode::Replace);

  f.line("NODES" + count_field(4 * nCells));
  write_corner_nodes(f, b.panels, b.nPanels);
  write_corner_nodes(f, b.wakePanels, b.nWakePanels);

  f.line("PANELS" + count_field(nCells));
  for (int i = 1; i <= b.nPanels; ++i) {
    const Panel& p = b.panels(i);
    const std::int64_t n0 = 4 * static_cast<std::int64_t>(i - 1);
    // The panels across the edges as the neighbour search found them: the
    // gradient stencils' second neighbours lie across no edge.
    auto nb = [&p](int e) { return p.meshNeighbour(e) < 1 ? 0 : p.meshNeighbour(e); };
    f.line(int_record({1, n0 + 1, n0 + 2, n0 + 3, n0 + 4, nb(1), nb(2), nb(3), nb(4)}));
  }
  for (int w = 1; w <= b.nWakePanels; ++w) {
    const std::int64_t n0 = 4 * static_cast<std::int64_t>(b.nPanels) + 4 * static_cast<std::int64_t>(w - 1);
    const int j = (w - 1) % b.nSpan + 1;
    f.line(int_record({10, n0 + 1, n0 + 2, n0 + 3, n0 + 4, b.teFirst(j), b.teLast(j)}));
  }
  ff::FreeRecord end;
  end << " ";
  f.lines(end.lines());
  f.close();
}

}  // namespace

void WRITEAPAME(int nLift) {
  (void)nLift;
  for (int k = 1; k <= cfg.nBodies; ++k) write_body(k);
}

}  // namespace tarvik
