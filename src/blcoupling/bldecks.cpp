// Input decks of the boundary-layer solver: for each half of the body section
// (part1 from the trailing edge on the first side to the stagnation point,
// part2 the second side) a copy of the solver's deck template with the data
// mesh size, the first computed point, the transpiration switch and the file
// names put in by line, and a copy of its auxiliary template.
#include "blcoupling/bldecks.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "blcoupling/blfiles.hpp"
#include "blcoupling/blstate.hpp"
#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/textfile.hpp"

namespace tarvik {

namespace {

constexpr int kDeckTemplateLines = 72;

const char* const kText1 = "     ixdmax : indice du dernier point de donnees a calculer";
const char* const kText2 = "     icdeb  : indice premiere maille de calcul(maillage donnees)";
const char* const kText3 = "     ixmax  : nombre de points du maillage de donnees en x";
const char* const kText4 = "     izmax  : nombre de points du maillage de donnees en z";
const char* const kText5 = "1 ivtran : calcul vitesse de transpiration         (oui=1 non=0)";
const char* const kText6 = "            :fich1  maillage et donnees  \"geom.dat\"  (e) [20car]";
const char* const kText7 = "            :fich2  fichier auxiliaire   \"geom.aux\"  (e) [20car]";
const char* const kText8 = "        :fich10 format TECPLOT                           (s)";
const char* const kText9 = "        :fich13 ecriture V* pour retour fluide parfait   (s)";

// Result variables asked of the solver, in the order of its result table.
const int kRequested[13] = {3, 4, 5, 6, 7, 8, 15, 21, 22, 25, 26, 27, 28};

// What differs between the two halves of one body.
struct Half {
  int part;     // 1 or 2
  int firstPt;  // icdeb: first computed point in the half's own point order
};

// Deck line n (1..72) of one half, from template line t.
std::string deck_line(int n, const std::string& t, const Half& h, int i, const Body& b) {
  const std::string p = ff::I0(h.part);
  switch (n) {
    case 1:
      return "Ec file part" + p;
    case 4:
      return ff::I(b.nChord, 4) + kText1;
    case 5:
      return ff::I(h.firstPt, 4) + kText2;
    case 6:
      return ff::I(b.nChord - 1, 4) + kText3;
    case 8:
      return ff::I(b.nSpan, 4) + kText4;
    case 41:
      return kText5;
    case 44:
      return bl_file_name("velVyrn_", i, ".dat") + kText6;
    case 45:
      return bl_file_name("velVyrn_", i, "_p" + p + ".aux") + kText7;
    case 56:
      return bl_file_name("tec_body_", i, "_p" + p + ".dat") + kText8;
    case 59:
      return bl_file_name("vtran_", i, "_p" + p + ".dat") + kText9;
    default:
      return t;
  }
}

void write_deck(const std::vector<std::string>& tmpl, const Half& h, int i, const Body& b) {
  TextFile f(bl_solver_dir() + bl_file_name("part" + ff::I0(h.part) + "_body_", i, ".ec"),
             TextFile::Mode::Replace);
  const int n = static_cast<int>(std::min<std::size_t>(tmpl.size(), kDeckTemplateLines));
  for (int l = 1; l <= n; ++l) f.line(deck_line(l, tmpl[l - 1], h, i, b));
  for (int v : kRequested) f.line(ff::X(11) + ff::I(v, 4));
  f.line(std::string(33, '-'));
  f.close();
}

void write_aux(const std::vector<std::string>& tmpl, const Half& h, int i) {
  const std::string p = ff::I0(h.part);
  TextFile f(bl_solver_dir() + bl_file_name("velVyrn_", i, "_p" + p + ".aux"), TextFile::Mode::Replace);
  const std::string invers = h.part == 1 ? "110" : "100";
  for (std::size_t l = 1; l <= tmpl.size(); ++l) {
    if (l == 1)
      f.line("Aux file part" + p);
    else if (l == 7)
      f.line(invers + "          invers     : inversion sens lecture en Z (1=oui  0=non)");
    else
      f.line(tmpl[l - 1]);
  }
  f.close();
}

}  // namespace

void WRITEBLINPUT(int i) {
  const Body& b = sys.bodies(i);
  const int k = b.iStag;
  // The first half is counted backwards from the last point of the station:
  // its first computed point, aligned point k-1-s1, is at position nC+s1-k+1
  // there; the second half's, aligned point k+1+s2, at file position k+s2.
  const Half halves[2] = {{1, b.nChord + blState.blStagShiftP1 - k + 1}, {2, k + blState.blStagShiftP2}};
  const std::string dir = bl_solver_dir();
  const std::vector<std::string> deck = bl_read_template(dir + "generic_ec_file.ec");
  for (const Half& h : halves) write_deck(deck, h, i, b);
  const std::vector<std::string> aux = bl_read_template(dir + "generic_aux_file.aux");
  for (const Half& h : halves) write_aux(aux, h, i);
}

}  // namespace tarvik
