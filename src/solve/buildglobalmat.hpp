// Assembly of the dense influence matrices of the doublet system and of the
// double-body base-flow problem from the per-surface influence matrices.
#pragma once

#include "run/array.hpp"

namespace tarvik {

// globMat (N, N): one row per collocation point (body panels body after body,
// then the free-surface panels when isFS is 1..5); columns 1..Nb the body
// doublets (Body.influMu), columns Nb+1..N the free-surface sources
// (Body.influSigma), less 9.81 fs5Mat on the free-surface columns when isFS is
// 5. Every entry is overwritten.
void BUILDGLOBALMAT(int N, DArray& globMat);

// dbMat (Nb, Nb): the body blocks of Body.influMuDB of bodies 1..nBodies
// stacked row block by row block.
void BUILDGLOBALMATDB(int Nb, DArray& dbMat);

}  // namespace tarvik
