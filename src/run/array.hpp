// One-based, column-major array used for panels, influence matrices and vectors.
// The storage is a contiguous std::vector, so BLAS and LAPACK get data() and the
// leading dimension rows(). Bounds are checked in debug builds only.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvik {

// Allocation failure handler: an error stop with a message (defined in stop.cpp).
[[noreturn]] void stop_alloc_failure(std::int64_t n1, std::int64_t n2);
// Stops the run when a stop signal has come (defined in stop.cpp).
void check_stop_signal();

// Storage of this size or more (the influence matrices) is aligned to and
// asked for in 2 MB pages: its first touch then takes one page fault per
// 2 MB rather than per 4 kB, where the system grants such pages to the
// regions that ask for them.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
constexpr std::size_t kLargeArrayBytes = std::size_t{4} << 20;

// Allocator whose construction without a value leaves a number uninitialised
// (and default-constructs a record), so that an array its owner overwrites
// whole is not filled with zeros first; large storage as above.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  T* allocate(std::size_t n) {
    if (n < kLargeArrayBytes / sizeof(T)) return std::allocator<T>::allocate(n);
    if (n > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = (n * sizeof(T) + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    void* p = std::aligned_alloc(kLargePageBytes, bytes);
    if (!p) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n < kLargeArrayBytes / sizeof(T))
      std::allocator<T>::deallocate(p, n);
    else
      std::free(p);
  }
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
class Array {
 public:
  Array() = default;
  Array(std::int64_t n1, std::int64_t n2 = 1) { allocate(n1, n2); }

  // Creates the array with extents n1 x n2, every element value-initialised
  // (zero for numbers, the default record for structs). An array of extent 0
  // is allocated but empty, which is not the same as absent.
  // Large storage (the wake panels of a run of a million steps, gigabytes
  // that take seconds to clear) is filled a slice of kLargeArrayBytes at a
  // time, with a look for a stop signal between slices, so that the run
  // honours SIGTERM at once. Not for use inside a parallel region.
  void allocate(std::int64_t n1, std::int64_t n2 = 1) {
    create(n1, n2, [this](std::size_t n) {
      const std::size_t slice = std::max<std::size_t>(1, kLargeArrayBytes / sizeof(T));
      if (n <= slice) {
        data_.assign(n, T{});
        return;
      }
      data_.clear();
      data_.reserve(n);
      for (;;) {
        data_.insert(data_.end(), std::min(slice, n - data_.size()), T{});
        if (data_.size() == n) break;
        check_stop_signal();
      }
    });
  }

  // Creates the array with extents n1 x n2 for an owner that writes every
  // element before reading any: the elements are left as they come (numbers
  // undefined), which saves a pass over memory that is about to be written.
  // An array that already has n1 x n2 elements keeps its storage.
  void allocate_for_overwrite(std::int64_t n1, std::int64_t n2 = 1) {
    create(n1, n2, [this](std::size_t n) {
      if (n == data_.size()) return;
      Storage().swap(data_);  // the old storage goes before the new one comes
      data_.resize(n);
    });
  }

  void deallocate() {
    data_.clear();
    data_.shrink_to_fit();
    n1_ = n2_ = 0;
    allocated_ = false;
  }

  bool allocated() const { return allocated_; }
  std::int64_t rows() const { return n1_; }
  std::int64_t cols() const { return n2_; }
  std::int64_t size() const { return n1_ * n2_; }

  T& operator()(std::int64_t i) {
    assert(i >= 1 && i <= size());
    return data_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(std::int64_t i) const {
    assert(i >= 1 && i <= size());
    return data_[static_cast<std::size_t>(i - 1)];
  }
  T& operator()(std::int64_t i, std::int64_t j) {
    assert(i >= 1 && i <= n1_ && j >= 1 && j <= n2_);
    return data_[static_cast<std::size_t>((i - 1) + (j - 1) * n1_)];
  }
  const T& operator()(std::int64_t i, std::int64_t j) const {
    assert(i >= 1 && i <= n1_ && j >= 1 && j <= n2_);
    return data_[static_cast<std::size_t>((i - 1) + (j - 1) * n1_)];
  }

  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  // Pointer to column j (1-based), for handing a column to BLAS without a copy.
  T* col(std::int64_t j) { return data_.data() + (j - 1) * n1_; }
  const T* col(std::int64_t j) const { return data_.data() + (j - 1) * n1_; }

  void fill(const T& v) { std::fill(data_.begin(), data_.end(), v); }

 private:
  using Storage = std::vector<T, DefaultInitAllocator<T>>;

  // Extents below zero count as zero; a failed allocation stops the run.
  template <class Make>
  void create(std::int64_t n1, std::int64_t n2, Make&& make) {
    if (n1 < 0) n1 = 0;
    if (n2 < 0) n2 = 0;
    try {
      make(static_cast<std::size_t>(n1 * n2));
    } catch (const std::bad_alloc&) {
      stop_alloc_failure(n1, n2);
    } catch (const std::length_error&) {
      stop_alloc_failure(n1, n2);
    }
    n1_ = n1;
    n2_ = n2;
    allocated_ = true;
  }

  Storage data_;
  std::int64_t n1_ = 0;
  std::int64_t n2_ = 0;
  bool allocated_ = false;
};

// Writes one element of every 4 kB page of data[0..n) from a team of
// threads, each taking a contiguous run of pages: the first touch of new
// storage, when the system clears and maps its pages, spread evenly over the
// threads rather than left to whichever writes a page first (a 2 MB page is
// cleared by one thread while the others that need it wait). The values
// written are meant to be overwritten. Gigabytes go in slices of 16
// kLargeArrayBytes, with a look for a stop signal between them (called
// outside parallel regions only).
template <class T>
void touch_pages(T* data, std::int64_t n, int threads) {
  const std::int64_t step = static_cast<std::int64_t>(4096 / sizeof(T));
  const std::int64_t slice = std::max<std::int64_t>(step, 16 * kLargeArrayBytes / sizeof(T)) / step * step;
  for (std::int64_t s0 = 0; s0 < n; s0 += slice) {
    if (s0 > 0) check_stop_signal();
    const std::int64_t m = std::min(slice, n - s0);
    const std::int64_t pages = (m + step - 1) / step;
    T* d = data + s0;
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (std::int64_t p = 0; p < pages; ++p) d[p * step] = T{};
  }
}

// Sets data[0..n) to T{} from a team of threads, each taking a contiguous
// run: for new storage, the first touch spread over the team as above.
// Gigabytes go in slices of 16 kLargeArrayBytes, with a look for a stop
// signal between them (called outside parallel regions only).
template <class T>
void clear_on_team(T* data, std::int64_t n, int threads) {
  const std::int64_t slice = std::max<std::int64_t>(1, 16 * kLargeArrayBytes / sizeof(T));
  for (std::int64_t s0 = 0; s0 < n; s0 += slice) {
    if (s0 > 0) check_stop_signal();
    T* d = data + s0;
    const std::int64_t m = std::min(slice, n - s0);
    const std::int64_t runs = std::max(threads, 1), per = (m + runs - 1) / runs;
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (std::int64_t t = 0; t < runs; ++t)
      std::fill(d + std::min(m, t * per), d + std::min(m, (t + 1) * per), T{});
  }
}

using DArray = Array<double>;
using IArray = Array<int>;

}  // namespace tarvik
