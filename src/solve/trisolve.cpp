// Blocked forward and backward substitution with the factors of xGETRF, one
// right-hand side, a block column at a time, the rows of each update shared
// by the threads of a team.
#include "solve/trisolve.hpp"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "run/blas.hpp"
#include "run/blasthreads.hpp"

namespace tarvik {

namespace {

constexpr int kBlock = 128;  // unknowns of a block: its columns fit the second-level cache

// The team meets once a block column is done: a short spin, then the core
// handed on (sched_yield) while the others finish, then asleep. The phases
// of a solve last microseconds, so the waits are short on an idle machine;
// on a busy one a waiting thread gives its core to the thread it waits for.
class Barrier {
 public:
  void wait(int team) {
    const int p = phase_.load(std::memory_order_relaxed);
    if (count_.fetch_add(1, std::memory_order_acq_rel) == team - 1) {
      count_.store(0, std::memory_order_relaxed);
      phase_.store(p + 1, std::memory_order_release);
      phase_.notify_all();
      return;
    }
    for (int k = 0; k < kSpins + kYields; ++k) {
      if (phase_.load(std::memory_order_acquire) != p) return;
      if (k < kSpins) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else {
        sched_yield();
      }
    }
    while (phase_.load(std::memory_order_acquire) == p) phase_.wait(p, std::memory_order_acquire);
  }

 private:
  // A hypervisor can take a long run of pause instructions for a spinning
  // lock and deschedule the core: the spin stays short.
  static constexpr int kSpins = 64;
  static constexpr int kYields = 1000;
  std::atomic<int> count_{0};
  std::atomic<int> phase_{0};
};

// b[r0, r1) -= A(r0:r1, c0:c1) b[c0, c1), column after column, eight columns
// to a pass over the rows (each row still subtracts them in column order).
// The rows [r0, r1) and the columns [c0, c1) are disjoint.
template <class T>
[[gnu::always_inline]] inline void subtract_columns(const T* a, int n, int r0, int r1, int c0, int c1, T* b) {
  T* __restrict y = b + r0;
  const int m = r1 - r0;
  const auto column = [&](int c) { return a + static_cast<std::int64_t>(c) * n + r0; };
  int c = c0;
  for (; c + 8 <= c1; c += 8) {
    const T x0 = b[c], x1 = b[c + 1], x2 = b[c + 2], x3 = b[c + 3];
    const T x4 = b[c + 4], x5 = b[c + 5], x6 = b[c + 6], x7 = b[c + 7];
    const T* __restrict a0 = column(c);
    const T* __restrict a1 = column(c + 1);
    const T* __restrict a2 = column(c + 2);
    const T* __restrict a3 = column(c + 3);
    const T* __restrict a4 = column(c + 4);
    const T* __restrict a5 = column(c + 5);
    const T* __restrict a6 = column(c + 6);
    const T* __restrict a7 = column(c + 7);
#pragma omp simd
    for (int r = 0; r < m; ++r)
      y[r] = (((((((y[r] - a0[r] * x0) - a1[r] * x1) - a2[r] * x2) - a3[r] * x3) - a4[r] * x4) - a5[r] * x5) -
              a6[r] * x6) -
             a7[r] * x7;
  }
  for (; c < c1; ++c) {
    const T x = b[c];
    const T* __restrict a0 = column(c);
#pragma omp simd
    for (int r = 0; r < m; ++r) y[r] -= a0[r] * x;
  }
}

// The subtraction compiled for the vector units of the machine.
__attribute__((target_clones("avx2", "default"))) void subtract(const double* a, int n, int r0, int r1,
                                                                int c0, int c1, double* b) {
  subtract_columns(a, n, r0, r1, c0, c1, b);
}
__attribute__((target_clones("avx2", "default"))) void subtract(const float* a, int n, int r0, int r1, int c0,
                                                                int c1, float* b) {
  subtract_columns(a, n, r0, r1, c0, c1, b);
}

// b[r0, r1) := L(r0:r1, r0:r1)^-1 b[r0, r1), L unit lower triangular.
template <class T>
void lower_block(const T* a, int n, int r0, int r1, T* b) {
  for (int c = r0; c < r1; ++c) {
    const T x = b[c];
    const T* __restrict col = a + static_cast<std::int64_t>(c) * n;
    T* __restrict y = b;
#pragma omp simd
    for (int r = c + 1; r < r1; ++r) y[r] -= col[r] * x;
  }
}

// b[r0, r1) := U(r0:r1, r0:r1)^-1 b[r0, r1), U upper triangular.
template <class T>
void upper_block(const T* a, int n, int r0, int r1, T* b) {
  for (int c = r1 - 1; c >= r0; --c) {
    const T* col = a + static_cast<std::int64_t>(c) * n;
    b[c] /= col[c];
    const T x = b[c];
    T* __restrict y = b;
#pragma omp simd
    for (int r = r0; r < c; ++r) y[r] -= col[r] * x;
  }
}

// b := P b, the interchanges of the factorisation in their order.
template <class T>
void interchange(const int* pivots, int n, T* b) {
  for (int i = 0; i < n; ++i) {
    const int p = pivots[i] - 1;
    if (p != i) std::swap(b[i], b[p]);
  }
}

// Rows of a block-column update that thread 0 gives up to the others: it
// first brings the next diagonal block up to date and solves it, a
// triangular pass whose short columns cost about as much as these rows.
constexpr int kDiagonalRows = 5 * kBlock;

// Rows [r0, r1) of an update, share k of a team of nt; share 0 is the
// lighter by kDiagonalRows.
std::pair<int, int> share(int r0, int r1, int k, int nt) {
  const int per = (r1 - r0 + kDiagonalRows + nt - 1) / nt / 16 * 16 + 16;
  const int first = std::max(0, per - kDiagonalRows);
  const int a = k == 0 ? r0 : std::min(r1, r0 + first + (k - 1) * per);
  return {a, std::min(r1, a + (k == 0 ? first : per))};
}

// The block-column order of both solves: forward over the nb blocks of L,
// then backward over those of U. diag(j, lower) solves diagonal block j;
// after it, thread 0 brings the next diagonal block k up to date with block
// j (next(j, k)) and solves it, while the team's threads make the rest of
// block j's update (rest(j, lower, t, nt)); they meet before the next block
// column. One thread runs the same steps in the same order.
template <class Diag, class Next, class Rest>
void block_columns(int nb, int team, const Diag& diag, const Next& next, const Rest& rest) {
  if (nb < 1) return;
  Barrier met;
#pragma omp parallel num_threads(team) if (team > 1)
  {
    const int t = omp_get_thread_num(), nt = omp_get_num_threads();
    for (const bool lower : {true, false}) {
      const int step = lower ? 1 : -1;
      int j = lower ? 0 : nb - 1;
      if (t == 0) diag(j, lower);
      met.wait(nt);
      for (; j + step >= 0 && j + step < nb; j += step) {
        if (t == 0) {
          next(j, j + step);
          diag(j + step, lower);
        }
        rest(j, lower, t, nt);
        met.wait(nt);
      }
    }
  }
}

// L y = P b, then U x = y, a block column at a time: block j is solved, then
// every row after it (before it, for U) subtracts the block's columns. A row
// subtracts the blocks in the same order on any team, so the result is the
// same on any team. On a team the rows of an update are shared out in long
// slices of the columns, which the memory streams at full speed.
template <class T>
void solve(const T* lu, int n, const int* pivots, T* b, int team) {
  interchange(pivots, n, b);
  const auto first = [](int i) { return i * kBlock; };
  const auto last = [n](int i) { return std::min(n, (i + 1) * kBlock); };
  block_columns(
      (n + kBlock - 1) / kBlock, team,
      [&](int j, bool lower) {
        if (lower)
          lower_block(lu, n, first(j), last(j), b);
        else
          upper_block(lu, n, first(j), last(j), b);
      },
      [&](int j, int k) { subtract(lu, n, first(k), last(k), first(j), last(j), b); },
      [&](int j, bool lower, int t, int nt) {
        const auto [a, e] = lower ? share(last(j + 1), n, t, nt) : share(0, first(j - 1), t, nt);
        if (a < e) subtract(lu, n, a, e, first(j), last(j), b);
      });
}

// Several right-hand sides: the same block-column order, in blocks of
// kPanel unknowns, the updates made by the library's matrix product tile by
// tile. A tile is kPanel rows of one block column whatever the team, and
// the library works one tile on one thread inside the team, so every entry
// sums the same terms in the same order on any team.
constexpr int kPanel = 256;

// y -= a x for tiles a (m x k, leading dimension n), x (k x nrhs) and y
// (m x nrhs), x and y with leading dimension ld.
void tile_product(int m, int nrhs, int k, const double* a, int n, const double* x, double* y, int ld) {
  const double minus = -1.0, one = 1.0;
  dgemm_("N", "N", &m, &nrhs, &k, &minus, a, &n, x, &ld, &one, y, &ld);
}
void tile_product(int m, int nrhs, int k, const float* a, int n, const float* x, float* y, int ld) {
  const float minus = -1.0f, one = 1.0f;
  sgemm_("N", "N", &m, &nrhs, &k, &minus, a, &n, x, &ld, &one, y, &ld);
}
// y := a^-1 y for the triangle uplo of the diagonal tile a (m x m).
void diagonal_solve(const char* uplo, const char* diag, int m, int nrhs, const double* a, int n, double* y,
                    int ld) {
  const double one = 1.0;
  dtrsm_("L", uplo, "N", diag, &m, &nrhs, &one, a, &n, y, &ld);
}
void diagonal_solve(const char* uplo, const char* diag, int m, int nrhs, const float* a, int n, float* y,
                    int ld) {
  const float one = 1.0f;
  strsm_("L", uplo, "N", diag, &m, &nrhs, &one, a, &n, y, &ld);
}

template <class T>
void solve_columns(const T* lu, int n, const int* pivots, T* b, int ld, int nrhs, int team) {
  for (int c = 0; c < nrhs; ++c) interchange(pivots, n, b + static_cast<std::int64_t>(c) * ld);
  const int nb = (n + kPanel - 1) / kPanel;
  const auto first = [](int i) { return i * kPanel; };
  const auto size = [n](int i) { return std::min(n, (i + 1) * kPanel) - i * kPanel; };
  const auto at = [lu, n](int i, int j) {
    return lu + static_cast<std::int64_t>(j) * kPanel * n + i * kPanel;
  };
  // Tile i of the update by block column j; the diagonal solves of block j.
  const auto update = [&](int i, int j) {
    tile_product(size(i), nrhs, size(j), at(i, j), n, b + first(j), b + first(i), ld);
  };
  const auto lower_tile = [&](int j) {
    diagonal_solve("L", "U", size(j), nrhs, at(j, j), n, b + first(j), ld);
  };
  const auto upper_tile = [&](int j) {
    diagonal_solve("U", "N", size(j), nrhs, at(j, j), n, b + first(j), ld);
  };
  // Thread 0 updates and solves the next diagonal block; the other tiles of
  // the block column go to the threads in turn from thread 1 on.
  const auto rest = [&](int j, bool lower, int t, int nt) {
    if (lower) {
      for (int i = j + 2; i < nb; ++i)
        if ((i - j - 1) % nt == t) update(i, j);
    } else {
      for (int i = j - 2; i >= 0; --i)
        if ((j - 1 - i) % nt == t) update(i, j);
    }
  };
  const auto diag = [&](int j, bool lower) { lower ? lower_tile(j) : upper_tile(j); };
  const auto next = [&](int j, int k) { update(k, j); };
  // One thread: the library on one thread too, outside any parallel region.
  std::optional<BlasThreads> one;
  if (team <= 1) one.emplace(1);
  block_columns(nb, team, diag, next, rest);
}

}  // namespace

void solve_factored(const double* lu, int n, const int* pivots, double* b, int team) {
  solve(lu, n, pivots, b, team);
}

void solve_factored(const float* lu, int n, const int* pivots, float* b, int team) {
  solve(lu, n, pivots, b, team);
}

void solve_factored(const double* lu, int n, const int* pivots, double* b, int ld, int nrhs, int team) {
  solve_columns(lu, n, pivots, b, ld, nrhs, team);
}

void solve_factored(const float* lu, int n, const int* pivots, float* b, int ld, int nrhs, int team) {
  solve_columns(lu, n, pivots, b, ld, nrhs, team);
}

}  // namespace tarvik
