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
      K = rankine_core_function(B, epsRankine);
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
      K = plain_core_function(B, eps);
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
  const RingGeometry g(panel);
  Vec3 vel;
  switch (model) {
    case kCoreNone:
      ring_velocity_at<kCoreNone>(g, model, a, reg, P[0], P[1], P[2], vel[0], vel[1], vel[2]);
      break;
    case kCoreRankine:
      ring_velocity_at<kCoreRankine>(g, model, a, reg, P[0], P[1], P[2], vel[0], vel[1], vel[2]);
      break;
    default:
      ring_velocity_at<-1>(g, model, a, reg, P[0], P[1], P[2], vel[0], vel[1], vel[2]);
      break;
  }
  return vel;
}

Vec3 VELRING(double x, double y, double z, const Panel& panel, double lengthRef) {
  const double a = grown_core_radius(cfg.coreRadius, lengthRef);
  return cored_ring_velocity(Vec3(x, y, z), panel, cfg.coreModel, a, kBodyRing);
}

}  // namespace tarvik
