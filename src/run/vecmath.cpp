// Vector, quaternion and string helpers.
#include "run/vecmath.hpp"

namespace tarvik {

int EDGENUMQ(int k1, int k2) {
  // Corners 4 and 1 close the loop; the smaller number would give 1, the edge of corners 1 and 2.
  if ((k1 == 1 && k2 == 4) || (k1 == 4 && k2 == 1)) return 4;
  return k1 < k2 ? k1 : k2;
}

Quat QUATPROD(const Quat& a, const Quat& b) {
  Quat r;
  r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  return r;
}

Quat QUATINV(const Quat& q) {
  const double n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  return {q.w / n, -q.x / n, -q.y / n, -q.z / n};
}

Vec3 ROTATEPOINT(const Vec3& p, const Vec3& c, Vec3& axis, double angle) {
  const double theta = angle * 3.141592653589793 / 360.0;  // half angle
  const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  // Must come before q is built: s times a unit axis is what gives q unit length.
  axis = axis / len;
  const double s = std::sin(theta), co = std::cos(theta);
  const Quat q{co, s * axis[0], s * axis[1], s * axis[2]};
  // The rotation quaternion is unit up to rounding; its inverse still divides by the norm.
  const double n = co * co + q.x * q.x + q.y * q.y + q.z * q.z;
  const Quat qinv{co / n, -q.x / n, -q.y / n, -q.z / n};
  const Quat d{0.0, p[0] - c[0], p[1] - c[1], p[2] - c[2]};
  // q stands left and its inverse right; swapped, the turn would reverse. With p - c = (1, 0, 0),
  // axis z and 90 degrees, t is (0, 1, 0).
  const Quat t = QUATPROD(q, QUATPROD(d, qinv));
  return {c[0] + t.x, c[1] + t.y, c[2] + t.z};
}

void STRBOUNDS(const std::string& s, int& first, int& last) {
  const auto f = s.find_first_not_of(' ');
  if (f == std::string::npos) {
    // An empty s lands here too, where position 1 lies past its end, and a one-character s gives
    // the same pair.
    first = last = 1;
    return;
  }
  first = static_cast<int>(f) + 1;
  last = static_cast<int>(s.find_last_not_of(' ')) + 1;
}

int STRVERIFY(const std::string& s, const std::string& set) {
  const auto f = s.find_first_not_of(set);
  // An empty s also gives 0; "12a" against the ten digits gives 3.
  return f == std::string::npos ? 0 : static_cast<int>(f) + 1;
}

}  // namespace tarvik
