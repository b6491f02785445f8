// Panel geometry: the mean plane of a (possibly warped) quadrilateral is
// spanned by its two diagonals; centroid and area are those of the corners
// projected on that plane, exact for a plane quadrilateral.
#include "panels/comppanelprop.hpp"

#include <algorithm>

#include "run/blasthreads.hpp"

namespace tarvik {

namespace {

// Edge vectors, midpoints and perimeter; these need no mean plane.
void set_edges(Panel& p) {
  p.perimeter = 0.0;
  for (int k = 1; k <= 4; ++k) {
    const int k2 = k % 4 + 1;
    p.edgeVec(k) = p.corner(k2) - p.corner(k);
    p.edgeMidPt(k) = 0.5 * (p.corner(k) + p.corner(k2));
    p.edgeMidRelVec(k) = p.edgeMidPt(k) - p.centre;
    p.perimeter += VECNORM(p.edgeVec(k));
  }
}

double corner_radius(const Panel& p) {
  double r = 0.0;
  for (int k = 1; k <= 4; ++k) r = std::max(r, VECDIST(p.corner(k), p.centre));
  return r;
}

// Mean plane, centroid, area and warp of a panel with non-parallel diagonals;
// false when the corners span no area after all (the spread across diagonal 1
// rounds to zero), leaving the panel to the degenerate branch.
bool set_plane_geometry(Panel& p, const Vec3& d1, const Vec3& d2, const Vec3& cross, const Vec3& c0) {
  p.normal = cross / VECNORM(cross);
  const Vec3 l = d1 / VECNORM(d1);
  const Vec3 m = VECCROSS(p.normal, l);
  double xi[4], eta[4];
  for (int k = 0; k < 4; ++k) {
    const Vec3 r = p.corners[k] - c0;
    xi[k] = VECDOT(r, l);
    eta[k] = VECDOT(r, m);
  }
  if (eta[1] == eta[3]) return false;
  // Corners 1 and 3 lie on the l axis through c0 at the same eta.
  const double xic = (xi[3] * (eta[0] - eta[1]) + xi[1] * (eta[3] - eta[0])) / (3.0 * (eta[1] - eta[3]));
  const double etac = -eta[0] / 3.0;
  p.centre = c0 + xic * l + etac * m;
  p.area = std::fabs(0.5 * VECDOT(d1, l) * (eta[3] - eta[1]));
  // The four corner heights above the mean plane are h, -h, h, -h.
  double h = 0.0;
  for (int k = 0; k < 4; ++k) h = std::max(h, VECDOT(p.corners[k] - c0, p.normal));
  p.warp = h / std::max(VECNORM(d1), VECNORM(d2));
  return true;
}

// Second moments of area about the centre of the panel projected on its mean
// plane, summed over the triangles (1, 2, 3) and (1, 3, 4): a triangle with
// corners a, b, c about the centre has A/12 (a a + b b + c c + s s), s = a + b + c.
void set_second_moments(Panel& p) {
  double* J = p.secondMoment;
  for (int k = 0; k < 6; ++k) J[k] = 0.0;
  if (p.area == 0.0) return;
  Vec3 r[4];
  for (int k = 0; k < 4; ++k) {
    const Vec3 d = p.corners[k] - p.centre;
    r[k] = d - VECDOT(d, p.normal) * p.normal;
  }
  for (const int c : {1, 2}) {
    const Vec3 &a = r[0], &b = r[c], &e = r[c + 1];
    const double At = 0.5 * VECDOT(VECCROSS(b - a, e - a), p.normal);
    const Vec3 s = a + b + e;
    const double w = At / 12.0;
    for (const Vec3& u : {a, b, e, s}) {
      J[0] += w * u[0] * u[0];
      J[1] += w * u[1] * u[1];
      J[2] += w * u[2] * u[2];
      J[3] += w * u[0] * u[1];
      J[4] += w * u[0] * u[2];
      J[5] += w * u[1] * u[2];
    }
  }
}

// Work of a panel's properties, in kernel pairs, for the team size.
constexpr double kPanelPropPairs = 200.0;

}  // namespace

void COMPPANELPROP(int n, Array<Panel>& panels) {
  // Each panel on its own: in parallel (static schedule) for the wakes of
  // long runs, the same on any team.
  const int team = loop_threads(static_cast<double>(n) * kPanelPropPairs);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
  for (int i = 1; i <= n; ++i) {
    Panel& p = panels(i);
    const Vec3 d1 = p.corner(3) - p.corner(1);
    const Vec3 d2 = p.corner(4) - p.corner(2);
    const Vec3 cross = VECCROSS(d1, d2);
    const Vec3 c0 = 0.25 * (p.corner(1) + p.corner(2) + p.corner(3) + p.corner(4));
    if (!(VECNORM(cross) > 0.0 && set_plane_geometry(p, d1, d2, cross, c0))) {
      // No plane: the panel has no area and no direction.
      p.normal = Vec3{};
      p.centre = c0;
      p.area = 0.0;
      p.warp = 0.0;
    }
    p.radius = corner_radius(p);
    set_second_moments(p);
    set_edges(p);
  }
}

}  // namespace tarvik
