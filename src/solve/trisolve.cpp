// Blocked forward and backward substitution with the factors of xGETRF on
// the threads of a team: one right-hand side a block column at a time, the
// columns of each block in groups shared out among the threads; several
// right-hand sides a block column at a time, the rows of each update in
// tiles shared out among them.
#include "solve/trisolve.hpp"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "run/blas.hpp"
#include "run/blasthreads.hpp"

namespace tarvik {

namespace {

constexpr int kBlock = 128;  // unknowns of a block: its columns fit the second-level cache

// Waits until ready(v) holds for the value v of a: a short spin, then the
// core handed on (sched_yield) while the others finish, then asleep until a
// changes. The steps of a solve last microseconds, so the waits are short
// on an idle machine; on a busy one a waiting thread gives its core to the
// thread it waits for.
template <class Ready>
void wait_for(const std::atomic<int>& a, const Ready& ready) {
  // A hypervisor can take a long run of pause instructions for a spinning
  // lock and deschedule the core: the spin stays short.
  constexpr int kSpins = 64;
  constexpr int kYields = 1000;
  for (int k = 0; k < kSpins + kYields; ++k) {
    if (ready(a.load(std::memory_order_acquire))) return;
    if (k < kSpins) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      sched_yield();
    }
  }
  for (int v = a.load(std::memory_order_acquire); !ready(v); v = a.load(std::memory_order_acquire))
    a.wait(v, std::memory_order_acquire);
}

// The team meets once a block column is done.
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
    wait_for(phase_, [p](int v) { return v != p; });
  }

 private:
  std::atomic<int> count_{0};
  std::atomic<int> phase_{0};
};

// A count that threads raise and others await.
class Progress {
 public:
  void raise_to(int v) {
    done_.store(v, std::memory_order_release);
    done_.notify_all();
  }
  void add_one() {
    done_.fetch_add(1, std::memory_order_acq_rel);
    done_.notify_all();
  }
  void await(int target) const {
    wait_for(done_, [target](int v) { return v >= target; });
  }

 private:
  std::atomic<int> done_{0};
};

// y[r0, r1) -= A(r0:r1, c0:c1) x[c0, c1), column after column, eight
// columns to a pass over the rows (each row still subtracts them in column
// order). x and y may be one vector when the rows and the columns are
// disjoint.
template <class T>
[[gnu::always_inline]] inline void subtract_columns(const T* a, int n, int r0, int r1, int c0, int c1, const T* x,
                                                    T* out) {
  T* __restrict y = out + r0;
  const int m = r1 - r0;
  const auto column = [&](int c) { return a + static_cast<std::int64_t>(c) * n + r0; };
  int c = c0;
  for (; c + 8 <= c1; c += 8) {
    const T x0 = x[c], x1 = x[c + 1], x2 = x[c + 2], x3 = x[c + 3];
    const T x4 = x[c + 4], x5 = x[c + 5], x6 = x[c + 6], x7 = x[c + 7];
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
    const T xc = x[c];
    const T* __restrict a0 = column(c);
#pragma omp simd
    for (int r = 0; r < m; ++r) y[r] -= a0[r] * xc;
  }
}

// The subtraction compiled for the vector units of the machine.
__attribute__((target_clones("avx2", "default"))) void subtract(const double* a, int n, int r0, int r1,
                                                                int c0, int c1, const double* x, double* y) {
  subtract_columns(a, n, r0, r1, c0, c1, x, y);
}
__attribute__((target_clones("avx2", "default"))) void subtract(const float* a, int n, int r0, int r1, int c0,
                                                                int c1, const float* x, float* y) {
  subtract_columns(a, n, r0, r1, c0, c1, x, y);
}

// Unknowns at a time of the diagonal solves: a strip's small triangle is
// solved a column at a time, each column waiting for the unknown that the
// one before it solved; then the block's other rows subtract the strip's
// columns in one pass, with no such chain.
constexpr int kStrip = 8;

// b[r0, r1) := L(r0:r1, r0:r1)^-1 b[r0, r1), L unit lower triangular.
template <class T>
void lower_block(const T* a, int n, int r0, int r1, T* b) {
  for (int s0 = r0; s0 < r1; s0 += kStrip) {
    const int s1 = std::min(r1, s0 + kStrip);
    for (int c = s0; c < s1; ++c) {
      const T x = b[c];
      const T* col = a + static_cast<std::int64_t>(c) * n;
      for (int r = c + 1; r < s1; ++r) b[r] -= col[r] * x;
    }
    if (s1 < r1) subtract(a, n, s1, r1, s0, s1, b, b);
  }
}

// b[r0, r1) := U(r0:r1, r0:r1)^-1 b[r0, r1), U upper triangular.
template <class T>
void upper_block(const T* a, int n, int r0, int r1, T* b) {
  for (int s1 = r1; s1 > r0; s1 -= kStrip) {
    const int s0 = std::max(r0, s1 - kStrip);
    for (int c = s1 - 1; c >= s0; --c) {
      const T* col = a + static_cast<std::int64_t>(c) * n;
      b[c] /= col[c];
      const T x = b[c];
      for (int r = s0; r < c; ++r) b[r] -= col[r] * x;
    }
    if (s0 > r0) subtract(a, n, r0, s0, s0, s1, b, b);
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

// Column groups of a block: each keeps its own sums, whatever the team.
constexpr int kGroups = 8;
constexpr int kGroupColumns = kBlock / kGroups;

// L y = P b, then U x = y, a block of kBlock unknowns at a time. The columns
// of a block fall in kGroups groups, and each group sums its columns' terms
// into a vector of its own, down the whole column: long runs that the
// memory streams at full speed, the same work for every group. A block's
// unknowns are b less the sums of the groups, added in group order, then
// its diagonal block solved. So that thread 0 can do that early, each group
// makes the rows of the next block first and counts itself done with them;
// the other rows follow while the next block is solved. The groups go to
// the threads in turn, and every unknown sums the same terms in the same
// order on any team, so the result is the same on any team.
template <class T>
void solve(const T* lu, int n, const int* pivots, T* b, int team, T* upper) {
  interchange(pivots, n, b);
  const int nb = (n + kBlock - 1) / kBlock;
  if (nb < 1) return;
  const auto first = [](int i) { return i * kBlock; };
  const auto last = [n](int i) { return std::min(n, (i + 1) * kBlock); };
  // The groups' sums, kept by the calling thread from solve to solve.
  static thread_local std::vector<T> sums;
  sums.resize(static_cast<std::size_t>(kGroups) * n);
  T* const sum0 = sums.data();
  // The two passes: the unknowns of blocks solved, and the groups done
  // with the rows of the next block.
  Progress solvedL, nearL, solvedU, nearU;
  Barrier met;
#pragma omp parallel num_threads(team) if (team > 1)
  {
    const int t = omp_get_thread_num(), nt = omp_get_num_threads();
    const auto sum = [sum0, n](int g) { return sum0 + static_cast<std::int64_t>(g) * n; };
    // Rows [r0, r1) of this thread's group sums less block column j.
    const auto groups = [&](int j, int r0, int r1) {
      if (r0 >= r1) return;
      for (int g = t; g < kGroups; g += nt) {
        const int c0 = first(j) + g * kGroupColumns, c1 = std::min(last(j), c0 + kGroupColumns);
        if (c0 < c1) subtract(lu, n, r0, r1, c0, c1, b, sum(g));
      }
    };
    // The sum of the groups' terms of row r, in group order.
    const auto total = [&](int r) {
      T s = sum(0)[r];
      for (int g = 1; g < kGroups; ++g) s += sum(g)[r];
      return s;
    };
    // One pass, forward over the blocks of L or backward over those of U,
    // from sums set to 0: block k of the pass (after the first) takes the
    // groups' sums once every group is done with its rows (near reaches
    // nt * k), then is solved and published (solved reaches k + 1).
    const auto pass = [&](bool lower, Progress& solved, Progress& near) {
      for (int g = t; g < kGroups; g += nt) std::fill(sum(g), sum(g) + n, T(0));
      const auto block = [&](int k) { return lower ? k : nb - 1 - k; };  // block k of the pass
      const auto solve_block = [&](int i) {
        if (lower)
          lower_block(lu, n, first(i), last(i), b);
        else
          upper_block(lu, n, first(i), last(i), b);
      };
      if (t == 0) {
        solve_block(block(0));
        solved.raise_to(1);
      }
      for (int k = 1; k < nb; ++k) {
        const int j = block(k - 1), i = block(k);
        solved.await(k);
        groups(j, first(i), last(i));
        near.add_one();
        if (t == 0) {
          near.await(nt * k);
          for (int r = first(i); r < last(i); ++r) b[r] += total(r);
          solve_block(i);
          solved.raise_to(k + 1);
        }
        if (lower)
          groups(j, last(i), n);
        else
          groups(j, 0, first(i));
      }
    };
    pass(true, solvedL, nearL);
    // The backward pass rewrites the unknowns the forward pass reads.
    met.wait(nt);
    pass(false, solvedU, nearU);
    // U x: the sums of the columns after each block, which its unknowns
    // took, and the block's own triangle, block after block in turn.
    if (upper) {
      met.wait(nt);
      for (int i = t; i < nb; i += nt) {
        for (int r = first(i); r < last(i); ++r) upper[r] = -total(r);
        for (int c = first(i); c < last(i); ++c) {
          const T* col = lu + static_cast<std::int64_t>(c) * n;
          for (int r = first(i); r <= c; ++r) upper[r] += col[r] * b[c];
        }
      }
    }
  }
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

void solve_factored(const double* lu, int n, const int* pivots, double* b, int team, double* upper) {
  solve(lu, n, pivots, b, team, upper);
}

void solve_factored(const float* lu, int n, const int* pivots, float* b, int team, float* upper) {
  solve(lu, n, pivots, b, team, upper);
}

void solve_factored(const double* lu, int n, const int* pivots, double* b, int ld, int nrhs, int team) {
  solve_columns(lu, n, pivots, b, ld, nrhs, team);
}

void solve_factored(const float* lu, int n, const int* pivots, float* b, int ld, int nrhs, int team) {
  solve_columns(lu, n, pivots, b, ld, nrhs, team);
}

}  // namespace tarvik
