// Stand-in for the external boundary-layer solver: reads a command deck on
// standard input, the velocity file and auxiliary file it names, and writes
// the result table and the transpiration file in the layouts the coupling
// reads back. The layer of each station is a local flat-plate estimate on the
// arc length from the stagnation point: Blasius below the transition Reynolds
// number, the one-seventh power law above it. The transpiration velocity is
// d(Ue delta*)/ds, the wall shear stress 0.5 rho Ue^2 cf along the edge
// velocity. A station whose edge speed at its first computed point is below a
// set fraction of its largest edge speed (a start too close to the stagnation
// point) is marked failed with a transpiration velocity of 1e10.
//
// Deck lines read (1-based): 4 ixdmax, 5 icdeb, 6 ixmax, 8 izmax (leading
// integer), 10 kinematic viscosity (m2/s), 11 density (kg/m3), 12 transition
// Reynolds number, 13 least start speed ratio, 41 ivtran, 44 velocity file,
// 45 auxiliary file, 56 result table, 59 transpiration file (leading word),
// and at the end of the deck the requested variable numbers, one a line,
// closed by a line of dashes. Line 7 of the auxiliary file: a three-digit
// code whose middle digit 1 reads the points of every station backwards. A
// deck or file it cannot use, or a result file or listing it cannot write
// whole, is refused with a message on standard error and exit status 1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Deck {
  int icdeb = 0, ixmax = 0, izmax = 0, ivtran = 0;
  double nu = 1e-6, rho = 1000.0, reTransition = 5e5, startRatio = 0.05;
  std::string velFile, auxFile, tableFile, vtranFile;
  std::vector<int> requests;
};

struct Point {
  double x[3], v[3];
};

std::string first_word(const std::string& line) {
  std::istringstream s(line);
  std::string w;
  s >> w;
  return w;
}

double leading_real(const std::string& line, const char* what) {
  try {
    return std::stod(first_word(line));
  } catch (const std::exception&) {
    throw std::runtime_error(std::string("cannot read ") + what + " from deck line: " + line);
  }
}

// The result variables the stand-in can compute (see `variable`).
bool known_variable(int id) {
  for (int v : {3, 4, 5, 6, 7, 8, 15, 21, 22, 25, 26, 27, 28})
    if (id == v) return true;
  return false;
}

bool is_dashes(const std::string& line) {
  const auto b = line.find_first_not_of(' '), e = line.find_last_not_of(' ');
  return b != std::string::npos && line.compare(b, 3, "---") == 0 && line.find_first_not_of('-', b) > e;
}

// A line that holds one integer and nothing else.
bool single_integer(const std::string& line, int& v) {
  std::istringstream s(line);
  std::string rest;
  return static_cast<bool>(s >> v) && !(s >> rest);
}

// The request list closes the deck: lines of one integer each, directly
// above the last line of dashes. Where it begins depends on the length of the
// deck template (the copy of the template stops at its end or at line 72), so
// it is found from that closing line, not at a fixed line.
std::vector<int> read_requests(const std::vector<std::string>& lines) {
  std::size_t end = lines.size();
  while (end > 0 && !is_dashes(lines[end - 1])) --end;
  if (end == 0) throw std::runtime_error("deck has no closing line of dashes after its request list");
  std::size_t begin = end - 1;
  int v = 0;
  while (begin > 0 && single_integer(lines[begin - 1], v)) --begin;
  std::vector<int> req;
  for (std::size_t n = begin; n < end - 1; ++n) {
    single_integer(lines[n], v);
    if (!known_variable(v))
      throw std::runtime_error("deck requests variable " + std::to_string(v) +
                               ", which the stand-in does not compute");
    req.push_back(v);
  }
  if (req.empty()) throw std::runtime_error("deck requests no result variable");
  return req;
}

Deck read_deck(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Line 59 names the transpiration file, the last deck line the stand-in needs.
  if (lines.size() < 59)
    throw std::runtime_error("deck of " + std::to_string(lines.size()) +
                             " lines: its lines 1 to 59 must come from the template");
  auto at = [&](int n) -> const std::string& { return lines[n - 1]; };
  Deck d;
  d.icdeb = static_cast<int>(leading_real(at(5), "icdeb"));
  d.ixmax = static_cast<int>(leading_real(at(6), "ixmax"));
  d.izmax = static_cast<int>(leading_real(at(8), "izmax"));
  d.nu = leading_real(at(10), "the kinematic viscosity");
  d.rho = leading_real(at(11), "the density");
  d.reTransition = leading_real(at(12), "the transition Reynolds number");
  d.startRatio = leading_real(at(13), "the start speed ratio");
  d.ivtran = static_cast<int>(leading_real(at(41), "ivtran"));
  d.velFile = first_word(at(44));
  d.auxFile = first_word(at(45));
  d.tableFile = first_word(at(56));
  d.vtranFile = first_word(at(59));
  d.requests = read_requests(lines);
  return d;
}

bool reversed_order(const std::string& auxFile) {
  std::ifstream f(auxFile);
  std::string line;
  for (int n = 1; n <= 7; ++n)
    if (!std::getline(f, line))
      throw std::runtime_error("auxiliary file " + auxFile + " has fewer than 7 lines");
  const std::string code = first_word(line);
  return code.size() == 3 && code[1] == '1';
}

// Stations of the velocity file: izmax rows of ixmax points.
std::vector<std::vector<Point>> read_velocities(const Deck& d) {
  std::ifstream f(d.velFile);
  std::string header;
  int nPts = 0, nSt = 0;
  if (!std::getline(f, header) || !(f >> nPts >> nSt)) throw std::runtime_error("cannot read " + d.velFile);
  if (nPts != d.ixmax || nSt != d.izmax) throw std::runtime_error("velocity file sizes differ from the deck");
  std::vector<std::vector<Point>> st(nSt, std::vector<Point>(nPts));
  for (auto& s : st)
    for (auto& p : s)
      if (!(f >> p.x[0] >> p.x[1] >> p.x[2] >> p.v[0] >> p.v[1] >> p.v[2]))
        throw std::runtime_error("velocity file " + d.velFile + " ends early");
  return st;
}

// Boundary-layer quantities at one point of a station.
struct Layer {
  double s = 0, ue = 0, dstar = 0, theta = 0, cf = 0, tau[3] = {0, 0, 0}, vt = 0;
  bool computed = false;
};

double dist(const Point& a, const Point& b) {
  return std::sqrt((a.x[0] - b.x[0]) * (a.x[0] - b.x[0]) + (a.x[1] - b.x[1]) * (a.x[1] - b.x[1]) +
                   (a.x[2] - b.x[2]) * (a.x[2] - b.x[2]));
}

double speed(const Point& p) { return std::sqrt(p.v[0] * p.v[0] + p.v[1] * p.v[1] + p.v[2] * p.v[2]); }

// Arc length from the stagnation point to the first computed point of a
// station (points in the half's order). The stagnation point lies midway
// between the two points before `first` across which the flow along the
// station turns round (it leaves the stagnation point both ways); after
// retries it lies several points back. Without such a turn it is taken just
// before `first`.
double start_arc_length(const std::vector<Point>& pts, int first) {
  const int n = static_cast<int>(pts.size());
  if (first == 1) return n > 1 ? 0.5 * dist(pts[0], pts[1]) : 1e-3;
  auto along = [&](int q, int a, int b) {  // velocity at point q along the chord from a to b
    double u = 0;
    for (int c = 0; c < 3; ++c) u += pts[q - 1].v[c] * (pts[b - 1].x[c] - pts[a - 1].x[c]);
    return u;
  };
  int q0 = first;
  for (int q = first; q >= 2; --q)
    if (along(q - 1, q - 1, q) < 0 && along(q, q - 1, q) > 0) {
      q0 = q;
      break;
    }
  double s = 0.5 * dist(pts[q0 - 1], pts[q0 - 2]);
  for (int q = q0 + 1; q <= first; ++q) s += dist(pts[q - 1], pts[q - 2]);
  return s;
}

// Marches one station (points in the half's order) from icdeb to ixmax.
std::vector<Layer> march(const std::vector<Point>& pts, const Deck& d, bool& failed) {
  const int n = static_cast<int>(pts.size());
  std::vector<Layer> lay(n);
  failed = false;
  const int first = d.icdeb;
  if (first < 1 || first > n) return lay;
  double ueMax = 0;
  for (const auto& p : pts) ueMax = std::max(ueMax, speed(p));
  double s = start_arc_length(pts, first);
  failed = speed(pts[first - 1]) < d.startRatio * ueMax;
  for (int q = first; q <= n; ++q) {
    if (q > first) s += dist(pts[q - 1], pts[q - 2]);
    Layer& L = lay[q - 1];
    L.computed = true;
    L.s = s;
    L.ue = speed(pts[q - 1]);
    const double re = std::max(L.ue * s / d.nu, 1.0);
    if (re < d.reTransition) {
      L.dstar = 1.7208 * s / std::sqrt(re);
      L.theta = 0.664 * s / std::sqrt(re);
      L.cf = 0.664 / std::sqrt(re);
    } else {
      L.dstar = 0.046 * s * std::pow(re, -0.2);
      L.theta = 0.036 * s * std::pow(re, -0.2);
      L.cf = 0.0592 * std::pow(re, -0.2);
    }
    const double t = 0.5 * d.rho * L.ue * L.ue * L.cf;
    for (int c = 0; c < 3; ++c) L.tau[c] = L.ue > 0 ? t * pts[q - 1].v[c] / L.ue : 0.0;
    if (q > first) {
      const Layer& P = lay[q - 2];
      L.vt = (L.ue * L.dstar - P.ue * P.dstar) / (L.s - P.s);
    }
  }
  return lay;
}

double variable(int id, const Point& p, const Layer& L, const Deck& d) {
  switch (id) {
    case 3:
      return p.x[0];
    case 4:
      return p.x[1];
    case 5:
      return p.x[2];
    case 6:
      return L.ue;
    case 7:
      return L.dstar;
    case 8:
      return L.theta;
    case 15:
      return L.cf;
    case 21:
      return L.ue * L.theta / d.nu;  // Reynolds number on the momentum thickness
    case 22:
      return L.theta > 0 ? L.dstar / L.theta : 0.0;
    case 25:
      return L.tau[0];
    case 26:
      return L.tau[1];
    case 27:
      return L.tau[2];
    case 28:
      return L.vt;
    default:
      return 0.0;
  }
}

void run(std::istream& in) {
  const Deck d = read_deck(in);
  const bool back = reversed_order(d.auxFile);
  auto stations = read_velocities(d);
  if (back)
    for (auto& s : stations) std::vector<Point>(s.rbegin(), s.rend()).swap(s);

  std::vector<std::vector<Layer>> layers;
  std::vector<bool> failed;
  for (const auto& s : stations) {
    bool f = false;
    layers.push_back(march(s, d, f));
    failed.push_back(f);
  }

  std::ofstream table(d.tableFile);
  table << "TITLE = \"boundary layer stand-in\"\n";
  table << "VARIABLES =";
  for (int r : d.requests) table << " \"v" << r << '"';
  table << "\nZONE I=" << d.ixmax << ", J=" << d.izmax << "\n";
  char buf[32];
  for (int q = 1; q <= d.ixmax; ++q)
    for (std::size_t j = 0; j < stations.size(); ++j) {
      for (int r : d.requests) {
        std::snprintf(buf, sizeof buf, " %.9E", variable(r, stations[j][q - 1], layers[j][q - 1], d));
        table << buf;
      }
      table << '\n';
    }

  std::ofstream vt(d.vtranFile);
  vt << "Transpiration velocity V* (m/s) and displacement thickness (m)\n";
  for (int q = d.icdeb + 1; q <= d.ixmax; ++q) {
    vt << " point " << q << '\n';
    for (std::size_t j = 0; j < stations.size(); ++j) {
      const Layer& L = layers[j][q - 1];
      const double v = failed[j] ? 1e10 : (d.ivtran == 1 ? L.vt : 0.0);
      std::snprintf(buf, sizeof buf, " %.9E", v);
      vt << ' ' << j + 1 << buf;
      std::snprintf(buf, sizeof buf, " %.9E", L.dstar);
      vt << buf << '\n';
    }
  }
  // A full disk shows only when the buffers go out: close both files first.
  table.close();
  vt.close();
  if (!table) throw std::runtime_error("cannot write the result table " + d.tableFile);
  if (!vt) throw std::runtime_error("cannot write the transpiration file " + d.vtranFile);

  int nFailed = 0;
  for (bool f : failed) nFailed += f;
  std::cout << "Boundary-layer stand-in: " << stations.size() << " stations, points " << d.icdeb << " to "
            << d.ixmax << (back ? " (backwards)" : "") << ", " << nFailed << " failed" << std::endl;
  if (!std::cout) throw std::runtime_error("cannot write the listing");
}

}  // namespace

int main() {
  try {
    run(std::cin);
  } catch (const std::exception& e) {
    std::cerr << "blstub: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
