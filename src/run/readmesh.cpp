// Body mesh reader and placement: the node and connectivity lists of a body's
// mesh file become panel corners, moved into the flow by rotations about the
// body's centre of rotation and a translation; the placed mesh gives the
// trailing-edge strip data, the bounding box and the length along the stream.
#include "run/readmesh.hpp"

#include <climits>
#include <cmath>
#include <filesystem>
#include <new>
#include <vector>

#include "run/fortfmt.hpp"
#include "run/inputfiles.hpp"
#include "run/listread.hpp"
#include "run/messages.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

std::string meshName;

namespace {

// The keyword-free reader gives up on a read fault with its own message and
// returns; this unwinds to it.
struct PropellerAbort {};

// One mesh file being read into body ib: its lines, its name for messages,
// and the node and connectivity tables of the call.
class MeshReader {
 public:
  MeshReader(int ib, std::string file, bool propeller)
      : ib_(ib), file_(std::move(file)), propeller_(propeller) {}

  // A name the file system refuses (too long, a bad folder) fails as a missing file does.
  bool open() {
    std::error_code ec;
    return std::filesystem::is_regular_file(file_, ec) && src_.load(file_);
  }
  void read_name_and_header();
  void read_keyword(const char* word, const char* message);
  void read_nodes();
  void read_connectivities();
  void set_corners();
  void warn_unread_records() const;

 private:
  void list(const std::vector<ListTarget>& targets);
  [[noreturn]] void end_of_file() const;
  [[noreturn]] void fault(const std::string& what) const {
    stop_run("Error ! " + what + " in the mesh file " + file_);
  }
  void make_tables();
  std::int64_t lines_left() const;

  int ib_;
  std::string file_;
  bool propeller_;
  LineSource src_;
  std::vector<Vec3> xyz_;
  std::vector<char> nodeDefined_;
  std::vector<int> ip_;  // 4 node numbers per panel
  std::vector<char> panelDefined_;
};

void MeshReader::end_of_file() const {
  if (!propeller_) stop_run("Unexpected end of mesh file");
  WRITEMSG("Fin de fichier helice.dat imprevu");
  throw PropellerAbort{};
}

void MeshReader::list(const std::vector<ListTarget>& targets) {
  const ListStatus st = list_read(src_, targets);
  if (st == ListStatus::Ok) return;
  if (st == ListStatus::EndOfFile) end_of_file();
  if (!propeller_) stop_run("Error reading the mesh file");
  WRITEMSG("Erreur en lisant helice.dat");
  throw PropellerAbort{};
}

std::int64_t MeshReader::lines_left() const {
  std::int64_t n = 0;
  const auto& all = src_.all();
  for (std::size_t i = src_.position(); i < all.size(); ++i)
    if (all[i].find_first_not_of(' ') != std::string::npos) ++n;
  return n;
}

void MeshReader::read_name_and_header() {
  Body& b = sys.bodies(ib_);
  std::string line;
  if (!src_.next(line)) end_of_file();
  meshName = line.substr(0, 80);
  meshName.resize(80, ' ');
  WRITEMSG("Name of the mesh : ", 0);
  WRITEMSG(meshName.substr(0, meshName.find_last_not_of(' ') + 1));
  int nSpan = 0, nChord = 0, nNodes = 0;
  list({&nSpan, &nChord, &nNodes});
  // every strip needs panels and every panel nodes
  if (nSpan < 1 || nChord < 1 || nNodes < 1)
    fault("The counts of strips, panels per strip and nodes must be at least 1 (read " +
          std::to_string(nSpan) + " " + std::to_string(nChord) + " " + std::to_string(nNodes) + ")");
  const std::int64_t nPanels = static_cast<std::int64_t>(nSpan) * nChord;
  if (nPanels > INT_MAX / 4) stop_run(" Error when allocating ip, the no. nodes might be too high");
  // Every node and panel record starts a line of its own: a header that
  // announces more records than the file holds lines is refused before
  // anything is sized by it.
  if (!propeller_) {
    const std::int64_t lines = lines_left();
    if (nNodes + nPanels > lines)
      fault("The header announces " + std::to_string(nNodes) + " nodes and " + std::to_string(nPanels) +
            " panels, but only " + std::to_string(lines) + " lines follow it");
  }
  b.nSpan = nSpan;
  b.nChord = nChord;
  b.nNodes = nNodes;
  b.nPanels = static_cast<int>(nPanels);
  b.panels.allocate(b.nPanels);
  make_tables();
}

void MeshReader::make_tables() {
  const Body& b = sys.bodies(ib_);
  try {
    xyz_.assign(static_cast<std::size_t>(b.nNodes), Vec3());
    nodeDefined_.assign(static_cast<std::size_t>(b.nNodes), 0);
  } catch (const std::bad_alloc&) {
    stop_run(" Error when allocating xyzs, the no. nodes might be too high");
  }
  try {
    ip_.assign(4 * static_cast<std::size_t>(b.nPanels), 0);
    panelDefined_.assign(static_cast<std::size_t>(b.nPanels), 0);
  } catch (const std::bad_alloc&) {
    stop_run(" Error when allocating ip, the no. nodes might be too high");
  }
}

void MeshReader::read_keyword(const char* word, const char* message) {
  std::string token;
  list({&token});
  if (token != word) stop_run(message);
}

void MeshReader::read_nodes() {
  const int nNodes = sys.bodies(ib_).nNodes;
  for (int count = 0;; ++count) {
    if (!propeller_ && count == nNodes) return;
    int id = 0;
    Vec3 p;
    list({&id, &p[0], &p[1], &p[2]});
    if (propeller_ && id == 0) return;
    if (propeller_ && count == nNodes) stop_run("Problem reading mesh file, too many nodes !");
    if (id < 1 || id > nNodes)
      fault("Node number " + std::to_string(id) + " is outside 1.." + std::to_string(nNodes));
    // Panel areas and kernel distances square the coordinates: beyond 1e150 m
    // (or an infinity read from an out-of-range number) they are not finite.
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs(p[i]) <= 1e150))
        fault("Node " + std::to_string(id) + " has the coordinate " + ff::E(p[i], 12, 5) +
              ", which is not a finite length");
    xyz_[id - 1] = p;
    nodeDefined_[id - 1] = 1;
  }
}

void MeshReader::read_connectivities() {
  const Body& b = sys.bodies(ib_);
  WRITEMSG("+++ READING NODES CONNECTIVITIES");
  for (int count = 0;; ++count) {
    if (!propeller_ && count == b.nPanels) break;
    int id = 0, n[4] = {0, 0, 0, 0};
    list({&id, &n[0], &n[1], &n[2], &n[3]});
    if (propeller_ && id == 0) break;
    if (propeller_ && count == b.nPanels)
      stop_run(" Error, number of panels in mesh file is greater than expected");
    if (id < 1 || id > b.nPanels)
      fault("Panel number " + std::to_string(id) + " is outside 1.." + std::to_string(b.nPanels));
    for (int c = 0; c < 4; ++c) {
      if (n[c] < 1 || n[c] > b.nNodes || !nodeDefined_[n[c] - 1])
        fault("Panel " + std::to_string(id) + " uses node " + std::to_string(n[c]) +
              ", which no node record of 1.." + std::to_string(b.nNodes) + " defines");
      ip_[4 * (id - 1) + c] = n[c];
    }
    panelDefined_[id - 1] = 1;
  }
  for (int k = 1; k <= b.nPanels; ++k)
    if (!panelDefined_[k - 1]) fault("Panel " + std::to_string(k) + " is not defined");
}

// Nothing after the announced records is read. A header that announces
// fewer strips or panels per strip than the file holds would drop the rest of
// the body without a word; stored meshes may also end with lines of their own
// (a comment, an end mark), so the body is read as announced and the user is
// told how many lines were left.
void MeshReader::warn_unread_records() const {
  const std::int64_t n = lines_left();
  if (n == 0) return;
  const Body& b = sys.bodies(ib_);
  WRITEMSG("Warning ! The mesh file " + file_ + " holds " + std::to_string(n) + " more line" +
           (n == 1 ? "" : "s") + " after the " + std::to_string(b.nPanels) + " panels (" +
           std::to_string(b.nSpan) + (b.nSpan == 1 ? " strip" : " strips") + " of " + std::to_string(b.nChord) +
           ") that its header announces; they are not read.");
}

void MeshReader::set_corners() {
  Body& b = sys.bodies(ib_);
  for (int k = 1; k <= b.nPanels; ++k)
    for (int c = 1; c <= 4; ++c) b.panels(k).corner(c) = xyz_[ip_[4 * (k - 1) + c - 1] - 1];
}

void mesh_banner() {
  WRITEMSG(std::string(30, '+') + std::string(10, ' ') + "Mesh parameters" + std::string(10, ' ') +
           std::string(31, '+'));
  WRITEMSG(std::string(8, ' ') + std::string(22, '+') + std::string(6, ' ') + "Starts reading mesh file" +
           std::string(5, ' ') + std::string(23, '+') + std::string(8, ' '));
}

// Steps after the corners are in place: placement, trailing edge, box, length.
void place_and_derive(int ib, const std::string& file) {
  PLACEMESH(ib);
  Body& b = sys.bodies(ib);
  const double teLength = build_trailing_edge(b);
  // the wake sheds from the trailing edge: a lifting body needs one of some length
  if (b.isLifting == 1 && !(teLength > 0.0))
    stop_run("Error ! The trailing edge of body " + std::to_string(ib) +
             " has zero length in the mesh file " + file);
  derive_extent(b, cfg.vInf);
}

}  // namespace

void derive_extent(Body& b, const Vec3& stream) {
  Vec3 lo(1e30, 1e30, 1e30), hi(-1e30, -1e30, -1e30);
  for (int k = 1; k <= b.nPanels; ++k)
    for (int c = 1; c <= 4; ++c)
      for (int i = 0; i < 3; ++i) {
        const double v = b.panels(k).corner(c)[i];
        if (v < lo[i]) lo[i] = v;
        if (v > hi[i]) hi[i] = v;
      }
  const Vec3 e = stream / VECNORM(stream);
  b.lengthRef = std::fabs(VECDOT(e, hi - lo));
  if (cfg.coreRadius != 0.0) {
    const double w = 6.0 * cfg.coreRadius;
    for (int i = 0; i < 3; ++i) {
      b.box[i] = lo[i] - w;
      b.box[i + 3] = hi[i] + w;
    }
  }
}

double build_trailing_edge(Body& b) {
  const int ns = b.nSpan;
  b.teFirst.allocate(ns);
  b.teLast.allocate(ns);
  b.teMid.allocate(ns);
  b.sTEMid.allocate(ns);
  b.sTE.allocate(ns + 1);
  b.sTE(1) = 0.0;
  double len = 0.0;
  for (int j = 1; j <= ns; ++j) {
    const Panel& p = b.panels(b.nChord * (j - 1) + 1);
    b.teFirst(j) = b.nChord * (j - 1) + 1;
    b.teLast(j) = b.nChord * j;
    b.teMid(j) = 0.5 * (p.corner(1) + p.corner(2));
    len += VECDIST(p.corner(2), p.corner(1));
  }
  for (int j = 1; j <= ns; ++j) {
    const Panel& p = b.panels(b.teFirst(j));
    b.sTEMid(j) = b.sTE(j) + VECDIST(b.teMid(j), p.corner(1)) / len;
    b.sTE(j + 1) = b.sTE(j) + VECDIST(p.corner(2), p.corner(1)) / len;
  }
  return len;
}

void PLACEMESH(int ib) {
  Body& b = sys.bodies(ib);
  for (int k = 1; k <= b.nPanels; ++k)
    for (int c = 1; c <= 4; ++c) {
      Vec3 p = b.panels(k).corner(c);
      Vec3 ax(1, 0, 0), ay(0, 1, 0), az(0, 0, 1);
      p = ROTATEPOINT(p, b.rotationCenter, ax, b.rotation[0]);
      p = ROTATEPOINT(p, b.rotationCenter, ay, b.rotation[1]);
      p = ROTATEPOINT(p, b.rotationCenter, az, b.rotation[2]);
      b.panels(k).corner(c) = p + b.translation;
    }
}

void READMESH(int ib) {
  mesh_banner();
  const Body& b = sys.bodies(ib);
  const std::string file = paths.workDir + b.meshFile;
  if (!b.meshFile.empty()) add_input_file(file);
  MeshReader r(ib, file, false);
  // a body without a mesh name would open the folder itself
  if (b.meshFile.empty() || !r.open()) {
    WRITEMSG("Error opening the mesh file: ");
    stop_run(file);
  }
  r.read_name_and_header();
  WRITEMSG("+++ READING NODES COORDINATES");
  r.read_keyword("nodes", "Nodes list should start with string 'nodes'");
  r.read_nodes();
  r.read_keyword("connectivities",
                 "Check numbers of nodes ! (connectivities list should start with string 'connectivities')");
  r.read_connectivities();
  r.warn_unread_records();
  r.set_corners();
  place_and_derive(ib, file);
}

void READPROPELLER(int ib) {
  mesh_banner();
  const std::string file = sys.bodies(ib).meshFile;
  MeshReader r(ib, file, true);
  if (file.empty() || !r.open()) {
    WRITEMSG("Erreur a l'ouverture de helice.dat");
    return;
  }
  try {
    r.read_name_and_header();
    WRITEMSG("+++ READING NODES COORDINATES");
    r.read_nodes();
    r.read_connectivities();
  } catch (const PropellerAbort&) {
    return;
  }
  r.set_corners();
  place_and_derive(ib, file);
}

}  // namespace tarvik
