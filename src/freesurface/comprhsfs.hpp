// Free-surface doublet term of the right-hand side of the doublet system.
#pragma once

#include "run/array.hpp"

namespace tarvik {

// rhs := rhs - M m, with m the potentials (mu) of the nfs free-surface panels
// and M (N, nfs) the doublet influence of the free-surface panels at every
// collocation point in the row order of the system: the free-surface columns
// Nb+1..N of influMu of bodies 1 .. nBodies and of the free surface, read
// where they are (a copy of them would cost N nfs doubles for nothing).
void COMPRHSFS(int N,         // rows of the system, Nb + nfs
               int Nb,        // body panels
               int nfs,       // free-surface panels
               DArray& rhs);  // (N) right-hand side, changed

// y := y + alpha M x for that M (N, nfs), x of nfs entries and y of N, surface
// by surface on the rows of each (in the folded model the columns hold
// fs5Mat).
void add_free_surface_columns(int Nb, int nfs, double alpha, const double* x, double* y);

}  // namespace tarvik
