// Assembly of the dense influence matrices of the doublet system and of the
// double-body base-flow problem from the per-surface influence matrices.
#pragma once

#include "run/array.hpp"

namespace tarvik {

// globMat (N, N): one row per collocation point (body panels body after body,
// then the free-surface panels when isFS is 1..5); columns 1..Nb the body
// doublets (Body.influMu), columns Nb+1..N the free-surface sources
// (Body.influSigma), less 9.81 fs5Mat on the free-surface columns when isFS is
// 5. Every entry is overwritten; globMat is created (N, N) when it has
// another shape. Without a free surface the doublet blocks are not kept
// beside the matrix: the storage of a lone body's influMu becomes globMat,
// and the influMu of several bodies are released once copied (INFLUMAT
// creates them again when called again).
void BUILDGLOBALMAT(int N, DArray& globMat);

// dbMat (Nb, Nb): the body blocks of Body.influMuDB of bodies 1..nBodies
// stacked row block by row block; created when of another shape. The blocks
// are not kept beside it (a lone body's storage becomes dbMat).
void BUILDGLOBALMATDB(int Nb, DArray& dbMat);

}  // namespace tarvik
