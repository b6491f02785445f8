// Blocked forward and backward substitution with the factors of xGETRF, one
// right-hand side, the blocks owned in turn by the threads of a team and
// published to the others through one flag each.
#include "solve/trisolve.hpp"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace tarvik {

namespace {

constexpr int kBlock = 128;  // unknowns of a block: its columns fit the second-level cache

// A block is published once its unknowns are final.
struct Published {
  std::unique_ptr<std::atomic<int>[]> flags;
  explicit Published(int nb) : flags(new std::atomic<int>[static_cast<std::size_t>(nb)]) {
    for (int i = 0; i < nb; ++i) flags[i].store(0, std::memory_order_relaxed);
  }
  void publish(int i) {
    flags[i].store(1, std::memory_order_release);
    flags[i].notify_all();
  }
  // Waits for block i: a short spin (the blocks of a solve follow one
  // another within microseconds), then asleep until it is published, so that
  // a thread waiting on a busy machine gives its core away.
  void await(int i) const {
    const std::atomic<int>& f = flags[i];
    for (int k = 0; k < 1000; ++k) {
      if (f.load(std::memory_order_acquire) != 0) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    while (f.load(std::memory_order_acquire) == 0) f.wait(0, std::memory_order_acquire);
  }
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

template <class T>
void solve(const T* lu, int n, const int* pivots, T* b, int team) {
  for (int i = 0; i < n; ++i) {
    const int p = pivots[i] - 1;
    if (p != i) std::swap(b[i], b[p]);
  }
  const int nb = (n + kBlock - 1) / kBlock;
  const auto first = [](int i) { return i * kBlock; };
  const auto last = [n](int i) { return std::min(n, (i + 1) * kBlock); };
  Published lower(nb), upper(nb);
#pragma omp parallel num_threads(team) if (team > 1)
  {
    const int t = omp_get_thread_num(), nt = omp_get_num_threads();
    // L y = P b, the blocks from the first; then U x = y, from the last. A
    // block's upper solve follows its own lower solve on the same thread and
    // reads only the blocks after it, published by their upper solves.
    for (int i = t; i < nb; i += nt) {
      for (int j = 0; j < i; ++j) {
        lower.await(j);
        subtract(lu, n, first(i), last(i), first(j), last(j), b);
      }
      lower_block(lu, n, first(i), last(i), b);
      lower.publish(i);
    }
    if (t < nb)
      for (int i = t + (nb - 1 - t) / nt * nt; i >= 0; i -= nt) {
        for (int j = nb - 1; j > i; --j) {
          upper.await(j);
          subtract(lu, n, first(i), last(i), first(j), last(j), b);
        }
        upper_block(lu, n, first(i), last(i), b);
        upper.publish(i);
      }
  }
}

}  // namespace

void solve_factored(const double* lu, int n, const int* pivots, double* b, int team) {
  solve(lu, n, pivots, b, team);
}

void solve_factored(const float* lu, int n, const int* pivots, float* b, int team) {
  solve(lu, n, pivots, b, team);
}

}  // namespace tarvik
