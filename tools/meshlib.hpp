// Structured body meshes built in memory: a rectangular wing of a NACA
// four-digit section, a sphere, a prolate spheroid and a flat plate, laid out
// as chordwise strips side by side with outward normals (c3 - c1) x (c4 - c2).
// They are written in the body mesh file format or copied into a Body record.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "run/records.hpp"
#include "run/vecmath.hpp"

namespace tarvik {

// A mesh in the layout of the body mesh file: nSpan strips of nChord panels,
// panel (j - 1) nChord + i is panel i of strip j; panel k has the node numbers
// panels[k - 1] (1-based) of its corners 1..4, node n sits at nodes[n - 1].
struct BodyMesh {
  std::string name;
  int nSpan = 0;
  int nChord = 0;
  std::vector<Vec3> nodes;
  std::vector<std::array<int, 4>> panels;

  int nNodes() const { return static_cast<int>(nodes.size()); }
  int nPanels() const { return static_cast<int>(panels.size()); }
  const Vec3& corner(int k, int c) const { return nodes[panels[k - 1][c - 1] - 1]; }
};

// Rectangular wing of the NACA four-digit section naca (e.g. "0012", "2412",
// closed trailing edge), chord along +x from the leading edge at x = 0, span
// along y from -span/2 to span/2, open tips. nChord (even, >= 2) panels per
// strip with cosine spacing: the contour runs from the trailing edge over the
// upper surface to the leading edge and back under the lower surface, so the
// first and last panel of each strip meet at the sharp trailing edge (one
// shared node), and corners 1, 2 of the first panel lie on it with y growing.
// cosineSpan clusters the strips towards the tips. closedTips closes each
// tip: the end stations hold the section's mean line in place of its contour,
// so that the end strips run from the last section to the tip's mean line
// (narrow, near-flat end sections under cosine spacing) and every strip keeps
// a trailing edge of finite length. Throws std::invalid_argument.
BodyMesh naca_wing_mesh(const std::string& naca, double span, double chord, int nSpan, int nChord,
                        bool cosineSpan = false, bool closedTips = false);

// Planform of a tapered or elliptic wing: the chord at the span station y is
// chord (1 - (1 - taper) |2y / span|), or chord sqrt(1 - (2y / span)^2) with
// elliptic (the tips closing to a point), the quarter-chord line straight at
// x = chord / 4 and the sections scaled about it. Otherwise as above.
struct WingPlanform {
  double taper = 1.0;
  bool elliptic = false;
};
BodyMesh naca_wing_mesh(const std::string& naca, double span, double chord, int nSpan, int nChord,
                        bool cosineSpan, bool closedTips, const WingPlanform& planform);

// Closed ellipsoid of revolution about x with semi-axis a along x and radius b,
// centred at the origin: nSpan strips around the axis, each running in nChord
// panels from the pole at x = +a to the pole at x = -a (equal steps of the polar
// angle); the pole panels are triangles (two coincident corners, one shared
// pole node). Non-lifting. Throws std::invalid_argument.
BodyMesh spheroid_mesh(double a, double b, int nSpan, int nChord);
inline BodyMesh sphere_mesh(double radius, int nSpan, int nChord) {
  return spheroid_mesh(radius, radius, nSpan, nChord);
}

// Flat rectangular plate in z = 0, x from 0 to chord, y from -span/2 to span/2,
// normal +z: strips along x, the first panel of each strip at x = chord with
// corners 1, 2 on that edge and y growing. Throws std::invalid_argument.
BodyMesh flat_plate_mesh(double span, double chord, int nSpan, int nChord);

// Writes mesh in the body mesh file format (name line, nSpan nChord nNodes,
// "nodes" and the node records, "connectivities" and the panel records), the
// coordinates in shortest round-trip form. Throws std::runtime_error when the
// file cannot be written.
void write_mesh_file(const std::filesystem::path& path, const BodyMesh& mesh);

// Copies the mesh into b as the mesh reader would leave it before placement:
// counts, panel corners (every other panel field zero) and the trailing-edge
// data teFirst, teLast, teMid, sTE, sTEMid. Leaves the other fields alone.
void fill_body(Body& b, const BodyMesh& mesh);

}  // namespace tarvik
