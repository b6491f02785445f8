// The iteration of the reverse-communication GMRES(m) solver: Arnoldi with
// one of four Gram-Schmidt variants, Givens rotations on the Hessenberg
// matrix, restarts, and a stopping test on backward errors (the estimate from
// the rotated right-hand side, confirmed on the true residual). Resumable:
// each call runs to the next request for the caller; GMRESRC calls it once
// per call it receives, after its checks.
#pragma once

#include <cstdint>

#include "run/array.hpp"
#include "solve/gmresrc.hpp"

namespace tarvik {

// 1-based positions in the workspace of the areas of one solve.
struct GmresLayout {
  std::int64_t x = 0;   // iterate (nloc)
  std::int64_t b = 0;   // right-hand side (nloc)
  std::int64_t r = 0;   // residual and work vector (nloc)
  std::int64_t w = 0;   // work vector (nloc)
  std::int64_t V = 0;   // Krylov basis, columns of nloc
  std::int64_t H = 0;   // Hessenberg matrix (m+1, m+1); column m+1 holds g
  std::int64_t d = 0;   // dot-product results
  std::int64_t y = 0;   // small triangular solution (m)
  std::int64_t xc = 0;  // current iterate x + P2 V y (nloc)
  std::int64_t s = 0;   // rotation sines (m)
  std::int64_t c = 0;   // rotation cosines (m)
};

// Locates the areas for restart length m with the (checked) orthogonalisation
// code ortho and restart-residual code resStrategy.
GmresLayout gmres_layout(std::int64_t nloc, std::int64_t m, int ortho, int resStrategy);

// Advances the solve to its next request or to its end (request(1) = 0).
void GMRESCORE(int nloc,               // local vector length
               int m,                  // restart length
               const GmresLayout& at,  // areas of work
               DArray& work,           // the caller's workspace
               LArray& request,        // out: next operation
               const IArray& ctlInt,   // checked integer controls
               const DArray& ctlReal,  // real controls
               LArray& info,           // out: status and iterations at the end
               DArray& infoReal);      // out: backward errors at the end

// Givens rotation (c, s) that takes (a, b) to (r, 0), with the sign
// convention of the reference BLAS DROTG: r carries the sign of the larger of
// a and b in magnitude (of b on a tie), and a = b = 0 gives c = 1, s = 0.
void gmres_rotation(double a, double b, double& c, double& s);

}  // namespace tarvik
