// One-based, column-major array used for panels, influence matrices and vectors.
// The storage is a contiguous std::vector, so BLAS and LAPACK get data() and the
// leading dimension rows(). Bounds are checked in debug builds only.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace tarvik {

// Allocation failure handler: an error stop with a message (defined in stop.cpp).
[[noreturn]] void stop_alloc_failure(std::int64_t n1, std::int64_t n2);

template <class T>
class Array {
 public:
  Array() = default;
  Array(std::int64_t n1, std::int64_t n2 = 1) { allocate(n1, n2); }

  // Creates the array with extents n1 x n2, every element value-initialised
  // (zero for numbers, the default record for structs). An array of extent 0
  // is allocated but empty, which is not the same as absent.
  void allocate(std::int64_t n1, std::int64_t n2 = 1) {
    if (n1 < 0) n1 = 0;
    if (n2 < 0) n2 = 0;
    try {
      data_.assign(static_cast<std::size_t>(n1 * n2), T{});
    } catch (const std::bad_alloc&) {
      stop_alloc_failure(n1, n2);
    } catch (const std::length_error&) {
      stop_alloc_failure(n1, n2);
    }
    n1_ = n1;
    n2_ = n2;
    allocated_ = true;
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
  std::vector<T> data_;
  std::int64_t n1_ = 0;
  std::int64_t n2_ = 0;
  bool allocated_ = false;
};

using DArray = Array<double>;
using IArray = Array<int>;

}  // namespace tarvik
