// Test helper: runs one reverse-communication GMRES solve on a dense matrix,
// serving every request with plain loops (independent of the program's
// driver), and counts the requests it served.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "run/array.hpp"
#include "solve/gmresrc.hpp"

namespace tarvik::test {

struct RcSolve {
  int n = 0;
  int nloc = 0;
  int m = 0;
  std::int64_t lwork = 0;
  DArray work;
  LArray request, info;
  IArray ctlInt;
  DArray ctlReal, infoReal;
  int matvecs = 0;
  int dotRequests = 0;
  int calls = 0;

  // Defaults with no preconditioning and no output; m and lwork as asked
  // (lwork 0: the exact size for m).
  RcSolve(int order, int restart, std::int64_t workLength = 0) : n(order), nloc(order), m(restart) {
    GMRESDEFAULTS(ctlInt, ctlReal);
    ctlInt(2) = 0;
    ctlInt(4) = 0;
    lwork = workLength > 0 ? workLength : gmres_work_size(restart, order, 2, 0);
    work.allocate(lwork);
  }
  double& x(int i) { return work(i); }
  double& b(int i) { return work(nloc + i); }

  // P1 = P2 = inverse of the diagonal of A (Jacobi), for the preconditioned branches.
  void run(const DArray& A) {
    request.allocate(5);
    info.allocate(3);
    infoReal.allocate(2);
    for (;;) {
      GMRESRC(n, nloc, m, lwork, work, request, ctlInt, ctlReal, info, infoReal);
      ++calls;
      const std::int64_t p = request(2), q = request(3), z = request(4);
      switch (request(1)) {
        case 0:
          return;
        case 1:
          ++matvecs;
          for (int i = 1; i <= n; ++i) {
            double sum = 0;
            for (int j = 1; j <= n; ++j) sum += A(i, j) * work(p + j - 1);
            work(z + i - 1) = sum;
          }
          break;
        case 2:
        case 3:
          for (int i = 1; i <= n; ++i) work(z + i - 1) = work(p + i - 1) / A(i, i);
          break;
        case 4:
          ++dotRequests;
          for (std::int64_t k = 1; k <= request(5); ++k) {
            double sum = 0;
            for (int i = 1; i <= n; ++i) sum += work(p + (k - 1) * nloc + i - 1) * work(q + i - 1);
            work(z + k - 1) = sum;
          }
          break;
      }
    }
  }
};

}  // namespace tarvik::test
