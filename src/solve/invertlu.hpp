// Explicit inverse of a dense matrix by LU factorisation with partial
// pivoting, and the small dense helpers kept beside it.
#pragma once

#include "run/array.hpp"
#include "run/bandmat.hpp"

namespace tarvik {

// Ainv := A^-1 for the n x n column-major matrix A (leading dimension n),
// by LAPACK DGETRF then DGETRI after a workspace query. A is left unchanged
// unless it is the same array as Ainv, which is allowed. Writes "LU
// factorization done" and "Inversion done"; a singular matrix or an illegal
// argument stops the run (status 10, text on the screen only). Ainv is
// created with extent (n, n) when it does not have it.
void INVERTLU(int n, const DArray& A, DArray& Ainv);

// F := the band LU factors of the n x n band matrix A (factor_band), which
// stand for its inverse wherever the free-surface updates apply one. Writes
// "LU factorization done" and "Inversion done", as INVERTLU does for an
// explicit inverse; a singular matrix stops the run as there.
void INVERTBAND(int n, const BandMatrix& A, BandLU& F);

// For every body, influMuInv := inverse of the leading nPanels x nPanels block
// of its influMu. Writes nothing; a singular block stops the run.
void INVERTINFLUMAT();

// R := A B, with A (ra, ca), B (rb, cb) and R (ra, cb); the sum runs over ca
// terms and needs rb >= ca. Nothing happens when ra < 1.
void MATPROD(const DArray& A, const DArray& B, DArray& R, int ra, int ca, int rb, int cb);

// y := A x with A (n, m), x (m), y (n). Nothing happens when n < 1; with
// m < 1, y is only cleared.
void MATVECPROD(const DArray& A, const DArray& x, int n, int m, DArray& y);

}  // namespace tarvik
