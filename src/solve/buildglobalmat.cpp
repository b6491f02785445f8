// Global influence matrices: each row is the Dirichlet condition at one panel
// centre, the potential induced there by the body doublets and, under a free
// surface, by the free-surface sources. Pure assembly of the surface blocks.
#include "solve/buildglobalmat.hpp"

#include <algorithm>
#include <utility>

#include "freesurface/compfsoper.hpp"
#include "run/state.hpp"
#include "run/stop.hpp"

namespace tarvik {

namespace {

// Columns copied between two looks for a stop signal: the matrices of a
// large case take seconds to copy.
constexpr int kColumnsPerCheck = 256;

// Copies columns c0..c1 of the surface block src (nPanels rows) into rows
// offset+1..offset+nPanels of the same columns of dst.
void copy_block_columns(const DArray& src, int nPanels, int offset, int c0, int c1, DArray& dst) {
  for (int c = c0; c <= c1; ++c) {
    if ((c - c0) % kColumnsPerCheck == kColumnsPerCheck - 1) check_stop_signal();
    std::copy(src.col(c), src.col(c) + nPanels, dst.col(c) + offset);
  }
}

}  // namespace

void BUILDGLOBALMAT(int N, DArray& globMat) {
  const bool withFS = cfg.isFS >= 1 && cfg.isFS <= 5;
  const int nSurf = withFS ? cfg.nBodies + 1 : cfg.nBodies;
  const int Nb = withFS ? N - sys.bodies(cfg.nBodies + 1).nPanels : N;
  const int nfs = N - Nb;

  // Without a free surface nothing reads the doublet blocks once they are in
  // the matrix: a lone body's block is the whole matrix and hands over its
  // storage, and the blocks of several bodies are released once copied.
  if (!withFS && nSurf == 1 && sys.bodies(1).influMu.rows() == N && sys.bodies(1).influMu.cols() == N) {
    globMat = std::move(sys.bodies(1).influMu);
    sys.bodies(1).influMu.deallocate();
    return;
  }
  if (globMat.rows() != N || globMat.cols() != N) globMat.allocate_for_overwrite(N, N);
  int offset = 0;
  for (int s = 1; s <= nSurf; ++s) {
    Body& surf = sys.bodies(s);
    copy_block_columns(surf.influMu, surf.nPanels, offset, 1, Nb, globMat);
    if (cfg.isFS != 0 && Nb < N)
      copy_block_columns(surf.influSigma, surf.nPanels, offset, Nb + 1, N, globMat);
    // The folded free-surface operator acts on the free-surface columns of
    // every row, body rows included.
    if (cfg.isFS == 5)
      for (int k = 1; k <= nfs; ++k) {
        if (k % kColumnsPerCheck == 0) check_stop_signal();
        for (int l = 1; l <= surf.nPanels; ++l)
          globMat(offset + l, Nb + k) -= 9.81 * fs5_coupling(surf, Nb, l, k);
      }
    if (!withFS) surf.influMu.deallocate();
    offset += surf.nPanels;
  }
}

void BUILDGLOBALMATDB(int Nb, DArray& dbMat) {
  // Nothing else reads the double-body doublet blocks: a lone body's block
  // hands over its storage, several are released once copied.
  if (cfg.nBodies == 1 && sys.bodies(1).influMuDB.rows() == Nb && sys.bodies(1).influMuDB.cols() == Nb) {
    dbMat = std::move(sys.bodies(1).influMuDB);
    sys.bodies(1).influMuDB.deallocate();
    return;
  }
  if (dbMat.rows() != Nb || dbMat.cols() != Nb) dbMat.allocate_for_overwrite(Nb, Nb);
  int offset = 0;
  for (int i = 1; i <= cfg.nBodies; ++i) {
    Body& body = sys.bodies(i);
    copy_block_columns(body.influMuDB, body.nPanels, offset, 1, Nb, dbMat);
    body.influMuDB.deallocate();
    offset += body.nPanels;
  }
}

}  // namespace tarvik
