// Structured body meshes of a NACA four-digit wing, an ellipsoid of
// revolution and a flat plate, written in the body mesh file format or copied
// into a Body record for tests.
#include "tools/meshlib.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "run/readmesh.hpp"

namespace tarvik {
namespace {

constexpr double pi = std::numbers::pi;

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

// Thickness, camber and camber slope of a NACA four-digit section at x/c = x.
// The last thickness coefficient is -0.1036, which closes the trailing edge.
struct NacaPoint {
  double yt, yc, dyc;
};
NacaPoint naca_at(double m, double p, double t, double x) {
  NacaPoint r{};
  // the coefficients sum to zero: the thickness vanishes exactly at x = 1
  if (x < 1.0)
    r.yt =
        5.0 * t *
        (0.2969 * std::sqrt(x) - 0.1260 * x - 0.3516 * x * x + 0.2843 * x * x * x - 0.1036 * x * x * x * x);
  if (m > 0.0 && p > 0.0) {
    if (x < p) {
      r.yc = m / (p * p) * (2.0 * p * x - x * x);
      r.dyc = 2.0 * m / (p * p) * (p - x);
    } else {
      r.yc = m / ((1.0 - p) * (1.0 - p)) * (1.0 - 2.0 * p + 2.0 * p * x - x * x);
      r.dyc = 2.0 * m / ((1.0 - p) * (1.0 - p)) * (p - x);
    }
  }
  return r;
}

// Section contour, nChord points: point 1 the trailing edge, then the upper
// surface to the leading edge (point nChord/2 + 1) and the lower surface back
// towards the trailing edge (which closes the contour as point nChord + 1).
std::vector<Vec3> naca_contour(const std::string& naca, double chord, int nChord) {
  const double m = (naca[0] - '0') / 100.0;
  const double p = (naca[1] - '0') / 10.0;
  const double t = std::stoi(naca.substr(2, 2)) / 100.0;
  const int half = nChord / 2;
  std::vector<Vec3> pts;
  for (int k = 0; k < nChord; ++k) {
    const bool upper = k <= half;
    const double beta = upper ? pi * k / half : pi * (k - half) / half;
    // cosine spacing, clustered at both edges; upper runs x/c = 1 -> 0, lower 0 -> 1
    double x = upper ? 0.5 * (1.0 + std::cos(beta)) : 0.5 * (1.0 - std::cos(beta));
    if (k == 0) x = 1.0;
    if (k == half) x = 0.0;
    const NacaPoint s = naca_at(m, p, t, x);
    const double th = std::atan(s.dyc);
    const double sgn = upper ? 1.0 : -1.0;
    pts.emplace_back(chord * (x - sgn * s.yt * std::sin(th)), 0.0,
                     chord * (s.yc + sgn * s.yt * std::cos(th)));
  }
  return pts;
}

// Panels of nSpan strips on a node grid: strip j runs between span stations
// j and j + 1, chordwise point i of station j is node(j, i); corners 1, 2 at
// chordwise point i, corners 3, 4 at point i + 1.
template <class NodeOf>
void strip_panels(BodyMesh& m, NodeOf node) {
  for (int j = 1; j <= m.nSpan; ++j)
    for (int i = 1; i <= m.nChord; ++i)
      m.panels.push_back({node(j, i), node(j + 1, i), node(j + 1, i + 1), node(j, i + 1)});
}

std::string shortest(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

BodyMesh naca_wing_mesh(const std::string& naca, double span, double chord, int nSpan, int nChord,
                        bool cosineSpan, bool closedTips) {
  return naca_wing_mesh(naca, span, chord, nSpan, nChord, cosineSpan, closedTips, WingPlanform{});
}

BodyMesh naca_wing_mesh(const std::string& naca, double span, double chord, int nSpan, int nChord,
                        bool cosineSpan, bool closedTips, const WingPlanform& planform) {
  require(naca.size() == 4 && naca.find_first_not_of("0123456789") == std::string::npos,
          "NACA section must have four digits: " + naca);
  require(nSpan >= (closedTips ? 2 : 1) && nChord >= 2 && nChord % 2 == 0,
          "wing needs nSpan >= 1 (2 with closed tips) and an even nChord >= 2");
  require(span > 0.0 && chord > 0.0, "wing span and chord must be positive");
  require(planform.taper > 0.0, "wing taper must be positive");
  const bool rectangular = planform.taper == 1.0 && !planform.elliptic;
  BodyMesh m;
  m.name = "NACA " + naca + (rectangular ? " rectangular" : (planform.elliptic ? " elliptic" : " tapered")) +
           " wing";
  m.nSpan = nSpan;
  m.nChord = nChord;
  const std::vector<Vec3> contour = naca_contour(naca, chord, nChord);
  // Closed tips: the end stations hold the mean line of the section, point i
  // at the midpoint of contour points i and nChord + 2 - i, so that the end
  // strips close each tip, their upper and lower halves meeting on it.
  auto mean_point = [&](int i) {
    const int k = i == 1 ? 1 : nChord + 2 - i;
    return 0.5 * (contour[i - 1] + contour[k - 1]);
  };
  for (int j = 1; j <= nSpan + 1; ++j) {
    const double f = static_cast<double>(j - 1) / nSpan;
    const double y = cosineSpan ? -0.5 * span * std::cos(pi * f) : span * (f - 0.5);
    const bool tip = closedTips && (j == 1 || j == nSpan + 1);
    // The section of this station, scaled about the quarter chord.
    const double eta = std::min(1.0, std::fabs(2.0 * y / span));
    const double scale =
        planform.elliptic ? std::sqrt(std::max(0.0, 1.0 - eta * eta)) : 1.0 - (1.0 - planform.taper) * eta;
    const double x0 = 0.25 * chord * (1.0 - scale);
    for (int i = 1; i <= nChord; ++i) {
      const Vec3 c = tip ? mean_point(i) : contour[i - 1];
      m.nodes.emplace_back(x0 + scale * c[0], y, scale * c[2]);
    }
  }
  // The trailing-edge node of each station closes its contour; on a tip
  // station the lower half of the mean line takes the nodes of the upper.
  strip_panels(m, [nChord, nSpan, closedTips](int j, int i) {
    if (i > nChord) i = 1;
    if (closedTips && (j == 1 || j == nSpan + 1) && i > nChord / 2 + 1) i = nChord + 2 - i;
    return (j - 1) * nChord + i;
  });
  return m;
}

BodyMesh spheroid_mesh(double a, double b, int nSpan, int nChord) {
  require(nSpan >= 3 && nChord >= 2, "ellipsoid needs nSpan >= 3 and nChord >= 2");
  require(a > 0.0 && b > 0.0, "ellipsoid semi-axes must be positive");
  BodyMesh m;
  m.name = a == b ? "sphere" : "prolate spheroid";
  m.nSpan = nSpan;
  m.nChord = nChord;
  // Strip j turns by -2 pi / nSpan about x, the chordwise index grows with the
  // polar angle from +x: (-e_phi) x e_theta = e_r, the outward normal.
  m.nodes.emplace_back(a, 0.0, 0.0);
  for (int i = 1; i <= nChord - 1; ++i) {
    const double th = pi * i / nChord;
    for (int j = 1; j <= nSpan; ++j) {
      const double ph = -2.0 * pi * (j - 1) / nSpan;
      m.nodes.emplace_back(a * std::cos(th), b * std::sin(th) * std::cos(ph),
                           b * std::sin(th) * std::sin(ph));
    }
  }
  m.nodes.emplace_back(-a, 0.0, 0.0);
  const int last = m.nNodes();
  strip_panels(m, [nSpan, nChord, last](int j, int i) {
    if (i == 1) return 1;
    if (i == nChord + 1) return last;
    return 1 + (i - 2) * nSpan + (j > nSpan ? 1 : j);
  });
  return m;
}

BodyMesh flat_plate_mesh(double span, double chord, int nSpan, int nChord) {
  require(nSpan >= 1 && nChord >= 1, "plate needs nSpan >= 1 and nChord >= 1");
  require(span > 0.0 && chord > 0.0, "plate span and chord must be positive");
  BodyMesh m;
  m.name = "flat plate";
  m.nSpan = nSpan;
  m.nChord = nChord;
  for (int j = 1; j <= nSpan + 1; ++j)
    for (int i = 1; i <= nChord + 1; ++i)
      m.nodes.emplace_back(chord * (1.0 - static_cast<double>(i - 1) / nChord),
                           span * (static_cast<double>(j - 1) / nSpan - 0.5), 0.0);
  strip_panels(m, [nChord](int j, int i) { return (j - 1) * (nChord + 1) + i; });
  return m;
}

void write_mesh_file(const std::filesystem::path& path, const BodyMesh& mesh) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot create mesh file " + path.string());
  f << mesh.name << '\n' << mesh.nSpan << ' ' << mesh.nChord << ' ' << mesh.nNodes() << "\nnodes\n";
  for (int n = 1; n <= mesh.nNodes(); ++n) {
    const Vec3& p = mesh.nodes[n - 1];
    f << n << ' ' << shortest(p[0]) << ' ' << shortest(p[1]) << ' ' << shortest(p[2]) << '\n';
  }
  f << "connectivities\n";
  for (int k = 1; k <= mesh.nPanels(); ++k) {
    const auto& c = mesh.panels[k - 1];
    f << k << ' ' << c[0] << ' ' << c[1] << ' ' << c[2] << ' ' << c[3] << '\n';
  }
  f.close();
  if (!f) throw std::runtime_error("cannot write mesh file " + path.string());
}

void fill_body(Body& b, const BodyMesh& mesh) {
  b.nSpan = mesh.nSpan;
  b.nChord = mesh.nChord;
  b.nPanels = mesh.nPanels();
  b.nNodes = mesh.nNodes();
  b.panels.allocate(b.nPanels);
  for (int k = 1; k <= b.nPanels; ++k)
    for (int c = 1; c <= 4; ++c) b.panels(k).corner(c) = mesh.corner(k, c);
  build_trailing_edge(b);
}

}  // namespace tarvik
