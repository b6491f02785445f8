// Threads of the BLAS and LAPACK calls. The library runs each call as an
// OpenMP parallel region over as many threads as the calling thread's
// setting allows; for a call of a few milliseconds the region costs more than
// it gains, and on a busy machine the threads it wakes wait for one another.
// A scope of this type sets the thread count of the calls made within it.
#pragma once

#include <omp.h>

#include <cstdint>

namespace tarvik {

class BlasThreads {
 public:
  explicit BlasThreads(int n) : saved_(omp_get_max_threads()) { omp_set_num_threads(n < 1 ? 1 : n); }
  ~BlasThreads() { omp_set_num_threads(saved_); }
  BlasThreads(const BlasThreads&) = delete;
  BlasThreads& operator=(const BlasThreads&) = delete;

 private:
  int saved_;
};

// Floating-point operations below which a BLAS call runs on one thread: about
// a millisecond of one core.
constexpr double kSerialBlasFlops = 2e7;

// Threads for a call of the given number of operations: one below
// kSerialBlasFlops, else the run's ("No. cores").
int blas_threads_for(double flops);

// Threads for a matrix-vector pass over the given number of matrix entries:
// such a pass is bound by memory bandwidth, two operations an entry read,
// and pays for threads from about half a millisecond (4 MB) up.
constexpr double kSerialPassEntries = 5e5;
int blas_threads_for_pass(double entries);

// Threads for one of the program's own parallel loops over panel-pair
// kernels: one below the work of two threads of kPairsPerThread pairs each
// (the loop then opens no team at all), else the run's. A team smaller than
// the one before would end the runtime's surplus threads, to be started
// anew by the next full team: every team is one thread or all of them.
constexpr double kPairsPerThread = 2e5;
int loop_threads(double pairs);

}  // namespace tarvik
