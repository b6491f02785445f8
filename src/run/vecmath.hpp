// Small 3-vector type and the vector, quaternion and string helpers shared by
// the geometry, the kernels, the Kutta rows and the mesh placement.
#pragma once

#include <cmath>
#include <string>

namespace tarvik {

// Three doubles x, y, z. operator() is 1-based like every array of the
// program; operator[] is 0-based for loops written in C style.
struct Vec3 {
  double c[3] = {0.0, 0.0, 0.0};

  Vec3() = default;
  Vec3(double x, double y, double z) : c{x, y, z} {}

  double& operator()(int i) { return c[i - 1]; }
  double operator()(int i) const { return c[i - 1]; }
  double& operator[](int i) { return c[i]; }
  double operator[](int i) const { return c[i]; }
  double x() const { return c[0]; }
  double y() const { return c[1]; }
  double z() const { return c[2]; }
  double* data() { return c; }
  const double* data() const { return c; }
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 operator-(const Vec3& a) { return {-a[0], -a[1], -a[2]}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a[0], s * a[1], s * a[2]}; }
inline Vec3 operator*(const Vec3& a, double s) { return {s * a[0], s * a[1], s * a[2]}; }
inline Vec3 operator/(const Vec3& a, double s) { return {a[0] / s, a[1] / s, a[2] / s}; }
inline Vec3& operator+=(Vec3& a, const Vec3& b) { a[0] += b[0]; a[1] += b[1]; a[2] += b[2]; return a; }
inline Vec3& operator-=(Vec3& a, const Vec3& b) { a[0] -= b[0]; a[1] -= b[1]; a[2] -= b[2]; return a; }
inline Vec3& operator*=(Vec3& a, double s) { a[0] *= s; a[1] *= s; a[2] *= s; return a; }
inline bool operator==(const Vec3& a, const Vec3& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Distance between two points.
inline double VECDIST(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// a x b.
inline Vec3 VECCROSS(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double VECDOT(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Euclidean norm of the first three entries.
inline double VECNORM(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
inline double VECNORM(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Edge joining corners k1 and k2 of a quadrilateral: the smaller number,
// except that corners 1 and 4 give edge 4. Adjacency is not checked.
int EDGENUMQ(int k1, int k2);

// Quaternion (w, x, y, z).
struct Quat {
  double w = 0, x = 0, y = 0, z = 0;
};
// Hamilton product a (x) b.
Quat QUATPROD(const Quat& a, const Quat& b);
// (w, -x, -y, -z) / |q|^2; a zero quaternion gives non-finite values.
Quat QUATINV(const Quat& q);

// Turns p about the line through c along axis by angle degrees (right-handed),
// with a unit quaternion of half the angle. The axis is normalised in place:
// callers pass a copy when the axis must be kept. A zero axis gives NaN.
Vec3 ROTATEPOINT(const Vec3& p, const Vec3& c, Vec3& axis, double angle);

// First and last non-blank positions (1-based) of s; both 1 when s is blank.
void STRBOUNDS(const std::string& s, int& first, int& last);
// Position (1-based) of the first character of s not in set; 0 when none.
int STRVERIFY(const std::string& s, const std::string& set);

}  // namespace tarvik
