// Memory of a case before it is allocated: the dense arrays that the set-up
// and the wake create, summed from the counts of the case, against what the
// machine has available, so that a case that cannot fit is refused with both
// figures instead of being killed by the kernel halfway through its set-up.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik {

// The counts that size the dense arrays of a run.
struct CaseCounts {
  std::int64_t N = 0;          // unknowns of the principal system, Nb + nfs with a free surface
  std::int64_t Nb = 0;         // body panels
  std::int64_t nfs = 0;        // free-surface panels
  std::int64_t nxFS = 0;       // columns of the free-surface grid (panels along the stream)
  std::int64_t nyFS = 0;       // rows of the free-surface grid (panels across the stream)
  std::int64_t Nw = 0;         // trailing-edge strips of the lifting bodies
  std::int64_t nWakeMax = 0;   // wake panels after the last step, nSteps * Nw
  std::int64_t nSteps = 0;     // length of the force and moment histories
  std::int64_t nSurfaces = 0;  // bodies, plus the free surface when there is one
  std::int64_t gridPanels = 0;  // panel records of the free-surface grid and of the double-body output grid
  bool loneBody = false;       // one body: its doublet blocks become globMat (without a free
                               // surface) and dbMat rather than being copied
  bool imageBodies = false;    // isDB 1: image bodies with their wakes
  bool doubleBody = false;     // isFS 2 or 3: the double-body problem and its copies
  bool freeSurface = false;    // isFS 1 to 5: the free-surface operators
  bool squared = false;        // isFS 4: an operator that is the product of two
  bool folded = false;         // isFS 5: the folded operators
  bool streamAlongX = false;   // a stream without a y component: the uniform-stream
                               // operators couple no two rows of the grid
  bool sourcesFixed = false;   // sources_fixed(): influSigma not kept, single-precision factors
                               // beside globMat
};

// Bytes of the arrays sized by the counts: the body influence matrices
// (influSigma, influMu), globMat with its LU factors in place (or beside it
// in single precision, influSigma then not kept), the wake terms (influWake
// and phiWake, their double-body twins: the newest rows' columns and the older
// rows' potential, of no size that grows with the run), wakeRowInflu,
// globKuttaMat, the double-body arrays (influSigmaDB, influMuDB, dbMat with
// its factors), the free-surface
// operators (band matrices fsKinMat, fsDynMat, fsDx and their band factors
// fsKinInv, fsDynInv, fs5Inv), the force and moment
// histories, the panel records of the wakes and of the free-surface grids,
// and what the wake potential and the convection keep for the wake of the
// last step.
double dense_array_bytes(const CaseCounts& c);

// The memory the run may still take, in bytes: the least of MemAvailable and
// the room left in the memory cgroups of the process; a negative value when
// neither can be read.
double available_memory_bytes();

// Its parts. Each returns a negative value when it finds nothing to read;
// `root` is the folder in which "/proc" and the cgroup mounts are looked
// for ("" on a running system, a fixture folder in tests).
double meminfo_available_bytes(const std::string& root);  // MemAvailable of /proc/meminfo
// The least, over the process's memory cgroup and every cgroup above it (v1
// memory controller and v2), of the limit (v2: memory.max or memory.high,
// the lower) less the usage that the kernel cannot take back: the usage
// counts the group's page cache, and its clean file pages are reclaimed when
// the group reaches its limit. Negative when no level sets a limit.
double cgroup_memory_left_bytes(const std::string& root);
// RLIMIT_AS less the address space the process already maps (VmSize);
// negative without a limit.
double address_space_left_bytes();

// Address space that a run of the given number of threads maps beyond its
// arrays, the linear-algebra library running on libraryThreads now (their
// buffers already mapped): the library's buffers (one for each thread that
// calls it, one for each of its own threads), the threads' stacks and their
// allocator arenas.
double thread_address_space_bytes(int threads, int libraryThreads);
// The largest number of threads, at most `threads`, for which arrays of the
// given bytes, the threads' address space and room for smaller allocations
// fit in `room` bytes of address space; 0 when not even one does.
int threads_within_address_space(double arrays, double room, int threads, int libraryThreads);

// Set-up check on the module state, once the meshes are read and the panel
// count of the free-surface grid (state.nfs) is known, before that grid is
// built: an error stop naming both figures when the arrays cannot fit. Under
// an address-space limit (ulimit -v) the run's thread count ("No. cores") is
// lowered, with a message, to the threads whose buffers fit beside the
// arrays; a case that does not fit on one thread is refused.
void check_memory_fits();

}  // namespace tarvik
