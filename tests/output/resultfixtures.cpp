// Fixtures, Tecplot block reader and VTK check of the result-writer tests.
#include "output/resultfixtures.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "testutil.hpp"

// POSIX leaves this declaration to the program; check_with_vtk passes it on so that the child
// process inherits the environment.
extern char** environ;

namespace tarvik::test {

namespace {

Vec3 mean(const Panel& p) { return 0.25 * (p.corner(1) + p.corner(2) + p.corner(3) + p.corner(4)); }

// The centre comes last because mean reads the four corners just stored.
void set_corners(Panel& p, const Vec3& c1, const Vec3& c2, const Vec3& c3, const Vec3& c4) {
  p.corner(1) = c1;
  p.corner(2) = c2;
  p.corner(3) = c3;
  p.corner(4) = c4;
  p.centre = mean(p);
}

// Blank lines come back empty, which read_tecplot skips. Dropping a trailing carriage return lets
// the patterns that end in $ match files with CRLF line ends.
std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The patterns are anchored at both ends and start differently, so at most one matches a line. A
// record that matches none is still kept in headerLines and leaves the other fields as they were.
void add_header(TecZone& z, const std::string& line) {
  std::smatch m;
  z.headerLines.push_back(line);
  if (std::regex_search(line, m, std::regex("^TITLE = \"(.*)\"$"))) z.title = m[1];
  if (std::regex_search(line, m, std::regex("^VARIABLES = (.*)$"))) {
    std::stringstream ss(m[1].str());
    std::string v;
    while (std::getline(ss, v, ',')) z.variables.push_back(trim(v));
  }
  if (std::regex_search(line, m, std::regex("^ZONE T=\"(.*)\"$"))) z.zoneTitle = m[1];
  if (std::regex_search(line, m, std::regex("^STRANDID=\\s*(\\d+) SOLUTIONTIME=\\s*(\\S+)$"))) {
    z.strand = std::stoi(m[1]);
    z.solutionTime = std::stod(m[2]);
  }
  if (std::regex_search(line, m, std::regex("^I=\\s*(\\d+),J=\\s*(\\d+),\\s*K=1$"))) {
    z.I = std::stoi(m[1]);
    z.J = std::stoi(m[2]);
  }
  // "VARLOCATION=([4-9]=CELLCENTERED)" gives cellFirst 4 and cellLast 9. Without the record the
  // default range 0 to -1 is empty, so count treats every variable as nodal.
  if (std::regex_search(line, m, std::regex("^VARLOCATION=\\(\\[(\\d+)-(\\d+)\\]=CELLCENTERED\\)$"))) {
    z.hasLocation = true;
    z.cellFirst = std::stoi(m[1]);
    z.cellLast = std::stoi(m[2]);
  }
  // Types are split at white space, so "DT=(SINGLE SINGLE )" adds 2; read_tecplot compares the sum
  // with the number of variables.
  if (std::regex_search(line, m, std::regex("^DT=\\((.*)\\)$"))) {
    std::stringstream ss(m[1].str());
    std::string t;
    while (ss >> t) z.nTypes += t == "SINGLE";
  }
}

}  // namespace

// The quadratic terms space the nodes unevenly: body_node(2, 1, 0) is (2.04, 0.5, 0.2).
Vec3 body_node(int a, int b, double offset) { return {a + 0.01 * a * a, 0.5 * b * b + offset, 0.1 * a * b}; }
Vec3 wake_node(int s, int r, double offset) {
  return {1.0 + 0.3 * r * r + 0.01 * s, s + 0.05 * r + offset, -0.02 * s * r};
}
Vec3 grid_node(int i, int j, double x0, double dx) { return {x0 + dx * i, -1.0 + 0.5 * j, 0.0}; }

void fill_test_body(Body& b, int nChord, int nSpan, double offset) {
  b.nChord = nChord;
  b.nSpan = nSpan;
  b.nPanels = nChord * nSpan;
  b.nNodes = (nChord + 1) * (nSpan + 1);
  b.panels.allocate(b.nPanels);
  for (int s = 1; s <= nSpan; ++s)
    for (int i = 1; i <= nChord; ++i) {
      // Panels count from 1 with the chord running fastest: for nChord = 4, s = 2 and i = 3 give k
      // = 7.
      const int k = (s - 1) * nChord + i;
      Panel& p = b.panels(k);
      set_corners(p, body_node(i - 1, s - 1, offset), body_node(i - 1, s, offset), body_node(i, s, offset),
                  body_node(i, s - 1, offset));
      // The formulas differ from field to field, so a writer that swaps two arrays shows up.
      // body_piece_expect repeats those it expects and must change along with them.
      p.Cp = -k / 100.0;
      p.vTotal = {1.0 * k, -2.0 * k, k / 4.0};
      p.sigma = 3.0 * k;
      p.mu = k / 8.0;
      p.tauViscX = k + 0.1;
      p.tauViscY = k + 0.2;
      p.tauViscZ = k + 0.3;
      p.VBL = -k;
      p.D2 = 10.0 * k;
      p.D3 = 20.0 * k;
      p.D4 = 30.0 * k;
    }
}

// Needs b.nSpan, so fill_test_body has to run first. Two rows more than nRows are allocated, and
// those stay unfilled.
void fill_test_wake(Body& b, int nRows, double offset) {
  b.wakePanels.allocate(static_cast<std::int64_t>(nRows + 2) * b.nSpan);
  b.isBox.allocate(static_cast<std::int64_t>(nRows + 2) * b.nSpan);
  b.nWakeRows = nRows;
  b.nWakePanels = nRows * b.nSpan;
  for (int r = 1; r <= nRows; ++r)
    for (int s = 1; s <= b.nSpan; ++s) {
      const int k = (r - 1) * b.nSpan + s;
      Panel& p = b.wakePanels(k);
      // Corners 1 and 2 lie on the downstream node row r, corners 3 and 4 on row r - 1, so nRows
      // panel rows span node rows 0 to nRows.
      set_corners(p, wake_node(s - 1, r, offset), wake_node(s, r, offset), wake_node(s, r - 1, offset),
                  wake_node(s - 1, r - 1, offset));
      p.mu = k / 16.0 + 1.0;
      p.vTotal = {1.0 * k, 0.0, -1.0 * k};
      b.isBox(k) = k % 2;
    }
}

void fill_test_grid(Body& g, int nx, int ny, double x0, double dx) {
  g.nx = nx;
  g.ny = ny;
  g.nPanels = nx * ny;
  g.nNodes = (nx + 1) * (ny + 1);
  g.panels.allocate(g.nPanels);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      // Here j runs fastest: for ny = 3, i = 1 and j = 2 give k = 6.
      const int k = i * ny + j + 1;
      Panel& p = g.panels(k);
      set_corners(p, grid_node(i, j, x0, dx), grid_node(i, j + 1, x0, dx), grid_node(i + 1, j + 1, x0, dx),
                  grid_node(i + 1, j, x0, dx));
      p.etaFS = k / 1000.0;
      p.mu = k / 2.0;
      p.sigma = -k;
      p.CFL = k / 10.0;
      p.vTotal = {1.0, 1.0 * k, -1.0 * k};
    }
}

std::vector<Vec3> expected_body_nodes(int nChord, int nSpan, double offset) {
  std::vector<Vec3> v;
  for (int b = 0; b <= nSpan; ++b)
    for (int a = 0; a <= nChord; ++a) v.push_back(body_node(a, b, offset));
  return v;
}

std::vector<Vec3> expected_wake_nodes(int nSpan, int nRows, double offset) {
  std::vector<Vec3> v;
  for (int r = 0; r <= nRows; ++r)
    for (int s = 0; s <= nSpan; ++s) v.push_back(wake_node(s, r, offset));
  return v;
}

std::vector<Vec3> expected_grid_nodes(int nx, int ny, double x0, double dx) {
  std::vector<Vec3> v;
  for (int i = 0; i <= nx; ++i)
    for (int j = 0; j <= ny; ++j) v.push_back(grid_node(i, j, x0, dx));
  return v;
}

int TecZone::count(int var) const {
  // A zone of I = 5, J = 3 holds 4 * 2 = 8 cell values against 15 nodal ones. The lower bound of 1
  // keeps a one-node direction from giving zero: I = 5, J = 1 still has 4.
  if (var >= cellFirst && var <= cellLast) return std::max(I - 1, 1) * std::max(J - 1, 1);
  return I * J;
}

// Numbers pile up in pending regardless of line breaks and are cut into variables only when the
// next ZONE record or the end of the file closes the zone, since the cut needs the complete
// header.
std::vector<TecZone> read_tecplot(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<TecZone> zones;
  TecZone fileHeader;
  std::vector<double> pending;
  std::string line;
  bool inData = false;
  auto finish = [&]() {
    // Values that precede the first zone stay in pending and are counted with that zone's own.
    if (zones.empty()) return;
    TecZone& z = zones.back();
    std::size_t at = 0;
    for (int v = 1; v <= static_cast<int>(z.variables.size()); ++v) {
      const auto n = static_cast<std::size_t>(z.count(v));
      if (at + n > pending.size()) {
        // After a short block, values holds fewer vectors than variables, so callers must not
        // index it by variable number unchecked.
        ADD_FAILURE() << file << ": zone " << z.zoneTitle << " ends inside variable " << v;
        break;
      }
      z.values.emplace_back(pending.begin() + static_cast<std::ptrdiff_t>(at),
                            pending.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    }
    EXPECT_EQ(at, pending.size()) << file << ": values left over after zone " << z.zoneTitle;
    EXPECT_EQ(z.nTypes, static_cast<int>(z.variables.size())) << file << ": DT record";
    pending.clear();
  };
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (t.empty()) continue;
    // Data lines start with a digit, sign or point, except for the spellings NaN and Infinity,
    // which std::stod reads as numbers.
    const bool header = std::isalpha(static_cast<unsigned char>(t[0])) && t.rfind("NaN", 0) != 0 &&
                        t.rfind("Infinity", 0) != 0;
    if (header) {
      // TITLE and VARIABLES head the file once; each zone takes them over.
      if (t.rfind("TITLE", 0) == 0 || t.rfind("VARIABLES", 0) == 0) {
        if (!zones.empty()) ADD_FAILURE() << file << ": file-header record after a zone: " << t;
        add_header(fileHeader, t);
        continue;
      }
      if (t.rfind("ZONE", 0) == 0) {
        // The previous zone must be closed before a new one is appended, because finish works on
        // zones.back() and empties pending.
        finish();
        zones.emplace_back();
        zones.back().title = fileHeader.title;
        zones.back().variables = fileHeader.variables;
        zones.back().headerLines = fileHeader.headerLines;
      } else if (inData || zones.empty()) {
        ADD_FAILURE() << file << ": zone record outside a zone header: " << t;
        // A stand-by zone keeps zones.back() valid below, so reading goes on after the failure is
        // recorded.
        if (zones.empty()) zones.emplace_back();
      }
      inData = false;
      add_header(zones.back(), t);
    } else {
      inData = true;
      std::stringstream ss(t);
      std::string tok;
      while (ss >> tok) pending.push_back(std::stod(tok));
    }
  }
  finish();
  return zones;
}

PieceExpect body_piece_expect(int nChord, int nSpan, double offset, bool isBL) {
  PieceExpect e;
  e.nI = nChord;
  e.nJ = nSpan;
  e.points = expected_body_nodes(nChord, nSpan, offset);
  e.order = {"Cp", "Vx", "Vy", "Vz", "source", "doublet"};
  if (isBL) e.order.insert(e.order.end(), {"tauViscX", "tauViscY", "tauViscZ", "VBL"});
  for (int k = 1; k <= nChord * nSpan; ++k) {
    // Listed in the sequence of e.order; without isBL only the first six are used. For k = 4, Cp
    // is -0.04, the doublet 0.5 and tauViscX 4.1.
    const double values[] = {-k / 100.0, 1.0 * k, -2.0 * k, k / 4.0, 3.0 * k,
                             k / 8.0,    k + 0.1, k + 0.2,  k + 0.3, -1.0 * k};
    for (std::size_t a = 0; a < e.order.size(); ++a) e.arrays[e.order[a]].push_back(values[a]);
  }
  return e;
}

PieceExpect wake_piece_expect(int nSpan, int nRows, double offset) {
  PieceExpect e;
  e.nI = nSpan;
  e.nJ = nRows;
  e.points = expected_wake_nodes(nSpan, nRows, offset);
  e.order = {"doublet", "isBox"};
  for (int k = 1; k <= nSpan * nRows; ++k) {
    e.arrays["doublet"].push_back(k / 16.0 + 1.0);
    e.arrays["isBox"].push_back(k % 2);
  }
  return e;
}

PieceExpect empty_piece_expect(const std::vector<std::string>& order) {
  PieceExpect e;
  // A direction of n cells has n + 1 nodes, so -1 stands for no nodes at all, where 0 would still
  // mean one.
  e.nI = -1;
  e.nJ = -1;
  e.order = order;
  for (const auto& name : order) e.arrays[name] = {};
  return e;
}

PieceExpect grid_piece_expect(int nx, int ny, double x0, double dx, bool doubleBodyGrid) {
  PieceExpect e;
  e.nI = ny;
  e.nJ = nx;
  e.points = expected_grid_nodes(nx, ny, x0, dx);
  if (doubleBodyGrid)
    e.order = {"etaFS", "Vx", "Vy", "Vz", "doublet", "source"};
  else
    e.order = {"etaFS", "doublet", "source", "CFL", "Vx", "Vy", "Vz"};
  for (int k = 1; k <= nx * ny; ++k) {
    // All seven values are built each time and e.order picks from them, which leaves CFL out for
    // the double-body grid.
    const std::map<std::string, double> v = {
        {"etaFS", k / 1000.0}, {"doublet", k / 2.0}, {"source", -1.0 * k}, {"CFL", k / 10.0},
        {"Vx", 1.0},           {"Vy", 1.0 * k},      {"Vz", -1.0 * k}};
    for (const auto& name : e.order) e.arrays[name].push_back(v.at(name));
  }
  return e;
}

std::string check_with_vtk(const SeriesExpect& e, const std::filesystem::path& dir) {
  const char* python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) return "skip: /usr/bin/python3 is not installed";
  const auto json = dir / "vtk_expect.json";
  {
    // The enclosing block closes the stream, so the file is complete on disk before the script
    // opens it.
    std::ofstream f(json);
    // Seventeen significant digits bring a double back unchanged from decimal text.
    f.precision(17);
    f << "{\"collections\": {";
    bool first = true;
    for (const auto& [pvd, files] : e.collections) {
      // Paths and names are written without escaping, so they must hold no quotes or backslashes.
      f << (first ? "" : ",") << "\"" << pvd.string() << "\": [";
      for (std::size_t k = 0; k < files.size(); ++k) f << (k ? "," : "") << "\"" << files[k] << "\"";
      f << "]";
      first = false;
    }
    f << "}, \"pieces\": {";
    first = true;
    for (const auto& [path, p] : e.pieces) {
      f << (first ? "" : ",") << "\"" << path.string() << "\": {\"nI\": " << p.nI << ", \"nJ\": " << p.nJ
        << ", \"points\": [";
      for (std::size_t k = 0; k < p.points.size(); ++k)
        f << (k ? "," : "") << p.points[k][0] << "," << p.points[k][1] << "," << p.points[k][2];
      f << "], \"order\": [";
      for (std::size_t k = 0; k < p.order.size(); ++k) f << (k ? "," : "") << "\"" << p.order[k] << "\"";
      f << "], \"arrays\": {";
      bool fa = true;
      // The map yields names alphabetically, not in file order, which is why order is written as a
      // list of its own.
      for (const auto& [name, vals] : p.arrays) {
        f << (fa ? "" : ",") << "\"" << name << "\": [";
        for (std::size_t k = 0; k < vals.size(); ++k) f << (k ? "," : "") << vals[k];
        f << "]";
        fa = false;
      }
      f << "}}";
      first = false;
    }
    f << "}, \"folders\": [";
    for (std::size_t k = 0; k < e.folders.size(); ++k)
      f << (k ? "," : "") << "\"" << e.folders[k].string() << "\"";
    f << "]}\n";
  }
  const auto report = dir / "vtk_report.txt";
  const std::string script = std::string(TARVIK_SOURCE_DIR) + "/tests/output/check_vts.py";
  // A named string, because argv points into its buffer until the process has been started.
  const std::string jsonArg = json.string();
  // Started without a shell, on fixed arguments; its output goes to a file.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Has to follow the open: descriptor 2 copies whatever 1 refers to at that moment, so error
  // messages land in the report too.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  char* argv[] = {const_cast<char*>(python), const_cast<char*>(script.c_str()),
                  const_cast<char*>(jsonArg.c_str()), nullptr};
  pid_t pid = 0;
  // Failure comes back as the return value, and pid is only meaningful when that is 0.
  const int rc = posix_spawn(&pid, python, &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return "cannot start " + std::string(python);
  int status = 0;
  // Waiting first ensures the report is finished when it is read, and reaps the child.
  waitpid(pid, &status, 0);
  const std::string text = read_file(report);
  // Status 0 means success and 77 a skip. Any other status, or death by a signal, falls through to
  // the report text, with a fixed message if that is empty, since "" would read as success.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "skip: " + text;
  return text.empty() ? "check_vts.py failed" : text;
}

}  // namespace tarvik::test
