// Free-surface part of a non-linear iteration: the models' updates, the
// known potentials moved to the right-hand side, and the residual checks,
// dispatched on the free-surface model of the case.
#include "freesurface/fsiteration.hpp"

#include <algorithm>
#include <string>

#include "freesurface/compfsresanti.hpp"
#include "freesurface/compfsresnk.hpp"
#include "freesurface/compfsresnl.hpp"
#include "freesurface/compfsressym.hpp"
#include "freesurface/comprhsfs.hpp"
#include "freesurface/updatefsanti.hpp"
#include "freesurface/updatefsnk.hpp"
#include "freesurface/updatefsnl.hpp"
#include "freesurface/updatefspot.hpp"
#include "freesurface/updatefssym.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

// The set-up refuses the models whose conditions are not built; reaching one
// here is a fault of the program, not of the case.
[[noreturn]] void model_not_built() {
  stop_run("Error ! Free-surface model " + std::to_string(cfg.isFS) + " has no free-surface conditions.");
}

}  // namespace

bool fs_update_before_solve(int it, int iter, int N, int Nb, const DArray& rhs0, DArray& rhs) {
  if (it < state.fsStartStep || cfg.isFS < 1 || cfg.isFS > 5) return false;
  const int nfs = sys.bodies(cfg.nBodies + 1).nPanels;
  if (cfg.isFS == 1)
    UPDATEFSNK(it, iter, nfs);
  else if (cfg.isFS == 4)
    UPDATEFSNL(it, iter, nfs);
  else if (cfg.isFS == 2)
    UPDATEFSSYM(iter, nfs, sys.fsDynInv, sys.fsKinInv);
  else if (cfg.isFS == 3)
    UPDATEFSANTI(iter, nfs, sys.fsDynInv, sys.fsKinInv);
  else if (cfg.isFS != 5)
    model_not_built();
  std::copy(rhs0.data(), rhs0.data() + N, rhs.data());
  if (cfg.isFS != 5) COMPRHSFS(N, Nb, nfs, rhs);
  return true;
}

void fs_update_after_solve() {
  if (cfg.isFS == 5) UPDATEFSPOT();
}

bool fs_residual_check(double& reseta, double& resphi) {
  reseta = resphi = 0.0;
  if (cfg.isFS < 1 || cfg.isFS > 4) return false;
  if (cfg.isFS == 1)
    COMPFSRESNK(reseta, resphi);
  else if (cfg.isFS == 4)
    COMPFSRESNL(reseta, resphi);
  else if (cfg.isFS == 2)
    COMPFSRESSYM(reseta, resphi);
  else if (cfg.isFS == 3)
    COMPFSRESANTI(reseta, resphi);
  else
    model_not_built();
  return true;
}

}  // namespace tarvik
