// Thread count of one BLAS or LAPACK call, or of one of the program's own
// parallel loops, from its size.
#include "run/blasthreads.hpp"

#include "run/state.hpp"

namespace tarvik {

int blas_threads_for(double flops) { return flops < kSerialBlasFlops ? 1 : cfg.nCores; }

int blas_threads_for_pass(double entries) { return entries < kSerialPassEntries ? 1 : cfg.nCores; }

int loop_threads(double pairs) { return pairs < 2.0 * kPairsPerThread ? 1 : cfg.nCores; }

}  // namespace tarvik
