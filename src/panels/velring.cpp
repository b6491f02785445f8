// Vortex-ring velocity of a wake panel with a vortex core on each edge, and
// the core functions K(B) of the Rankine, Lamb-Oseen, Politis and Vatistas
// models (F = B K is the fraction of the bare Biot-Savart term kept).
#include "panels/velring.hpp"

#include <cmath>

#include "run/state.hpp"

namespace tarvik {

namespace {

constexpr double kFourPi = 4.0 * 3.14159265358979323846;
// Core-function and denominator regularisation of the body-core ring.
constexpr RingRegularisation kBodyRing{1e-16, 1e-16, -1.0, 1e-16};

}  // namespace

double core_factor(int model, double B, double eps, double epsRankine) {
  if (std::isinf(B)) return 1.0;  // zero core radius: the bare vortex
  double K = 0.0;
  switch (model) {
    case kCoreRankine:
      K = B >= 1.0 ? 1.0 / (B + epsRankine) : B;
      break;
    case kCoreLambOseen:
      K = (1.0 - std::exp(-1.2526 * B * B)) / (B + eps);
      break;
    case kCorePolitis:  // ln 2 rounded to single precision, as the model is defined
      K = (1.0 - std::exp(-0.6931471824645996 * B * B)) / (B + eps);
      break;
    case kCoreVatistas:  // n = 1.06
      K = B / std::pow(std::pow(B, 2.12) + 1.0, 0.9433962264150942);
      break;
    default:
      K = 1.0 / (B + eps);
      break;
  }
  return B * K;
}

double grown_core_radius(double radius, double lengthRef) {
  if (radius != 0.0) return radius;
  return std::sqrt(0.005 * state.simTime * lengthRef * VECNORM(cfg.vInf));
}

Vec3 cored_ring_velocity(const Vec3& P, const Panel& panel, int model, double a,
                         const RingRegularisation& reg) {
  // Each corner's offset, distance and unit direction serve the two edges
  // that meet there.
  Vec3 r[4], unit[4];
  double dist[4];
  for (int k = 0; k < 4; ++k) {
    r[k] = P - panel.corners[k];
    dist[k] = VECNORM(r[k]);
    if (dist[k] > 0.0) unit[k] = (1.0 / dist[k]) * r[k];
  }
  Vec3 vel;
  for (int k = 0; k < 4; ++k) {
    const int k2 = (k + 1) % 4;
    const Vec3& r1 = r[k];
    const Vec3& r2 = r[k2];
    const Vec3& e = panel.edge[k];
    const double le = VECNORM(e);
    if (dist[k] == 0.0 || dist[k2] == 0.0 || le == 0.0) continue;  // no direction: no contribution
    const Vec3 c = VECCROSS(r1, r2);
    const double c2 = VECDOT(c, c);
    if (!(c2 > reg.minCross2)) continue;
    const double h = VECNORM(VECCROSS(r1, e)) / le;
    if (h == 0.0) continue;  // on the edge line the core factor is 0
    const Vec3 u = unit[k] - unit[k2];
    const double F = a > 0.0 ? core_factor(model, h / a, reg.epsK, reg.epsRankine) : 1.0;
    vel -= (panel.mu * F * VECDOT(e, u) / (kFourPi * c2 + reg.denomEps)) * c;
  }
  return vel;
}

Vec3 VELRING(double x, double y, double z, const Panel& panel, double lengthRef) {
  const double a = grown_core_radius(cfg.coreRadius, lengthRef);
  return cored_ring_velocity(Vec3(x, y, z), panel, cfg.coreModel, a, kBodyRing);
}

}  // namespace tarvik
