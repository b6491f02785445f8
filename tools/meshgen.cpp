// Writes body mesh files for tests and examples: a rectangular NACA
// four-digit wing (rectangular, tapered or elliptic), a sphere, a prolate spheroid or a flat plate.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/meshlib.hpp"

namespace {

const char* const usage =
    "usage: tarvik_meshgen wing NACA SPAN CHORD NSPAN NCHORD FILE [cosine] [closed] [taper=T] [elliptic]\n"
    "       tarvik_meshgen sphere RADIUS NSPAN NCHORD FILE\n"
    "       tarvik_meshgen spheroid A B NSPAN NCHORD FILE\n"
    "       tarvik_meshgen plate SPAN CHORD NSPAN NCHORD FILE\n";

// Picks the generator from a[0] and passes the output name back through file, which is set before
// the mesh is built. Needs at least one argument, which main checks first.
tarvik::BodyMesh build(const std::vector<std::string>& a, std::string& file) {
  // Text that does not start with a number, or a value out of range, throws here; main catches it
  // like the generators' own errors.
  auto num = [](const std::string& s) { return std::stod(s); };
  auto count = [](const std::string& s) { return std::stoi(s); };
  const std::string& kind = a.at(0);
  if (kind == "wing" && a.size() >= 7) {
    bool cosine = false, closed = false;
    tarvik::WingPlanform planform;
    // Options follow the six wing values in any order. A second cosine or closed falls through to
    // the throw, while a repeated taper= replaces the earlier one: taper=0.5 yields 0.5 from
    // position 6 on, a tip chord half the root chord.
    for (std::size_t k = 7; k < a.size(); ++k) {
      if (a[k] == "cosine" && !cosine)
        cosine = true;
      else if (a[k] == "closed" && !closed)
        closed = true;
      else if (a[k].rfind("taper=", 0) == 0)
        planform.taper = num(a[k].substr(6));
      else if (a[k] == "elliptic")
        planform.elliptic = true;
      else
        throw std::invalid_argument("unknown wing option " + a[k]);
    }
    file = a[6];
    return tarvik::naca_wing_mesh(a[1], num(a[2]), num(a[3]), count(a[4]), count(a[5]), cosine, closed,
                                  planform);
  }
  if (kind == "sphere" && a.size() == 5) {
    file = a[4];
    return tarvik::sphere_mesh(num(a[1]), count(a[2]), count(a[3]));
  }
  if (kind == "spheroid" && a.size() == 6) {
    file = a[5];
    return tarvik::spheroid_mesh(num(a[1]), num(a[2]), count(a[3]), count(a[4]));
  }
  if (kind == "plate" && a.size() == 6) {
    file = a[5];
    return tarvik::flat_plate_mesh(num(a[1]), num(a[2]), count(a[3]), count(a[4]));
  }
  // A known kind with the wrong argument count also ends here.
  throw std::invalid_argument("unknown mesh kind or wrong number of arguments");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }
  try {
    std::string file;
    // The mesh is complete before the file is opened, so rejected arguments leave an existing file
    // untouched.
    const tarvik::BodyMesh mesh = build(args, file);
    tarvik::write_mesh_file(file, mesh);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvik_meshgen: %s\n%s", e.what(), usage);
    return 2;
  }
  return 0;
}
