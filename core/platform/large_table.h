// Memory for large tables probed at random (hash tables of a scan over a
// whole database): blocks of 2 MiB and more are aligned to 2 MiB and offered
// to the kernel for huge pages, so a probe into a table larger than the
// processor's caches does not also miss the address translation cache at
// nearly every step. Smaller blocks come from the ordinary heap.
//
// Promises: an allocator for standard containers; memory as operator new
// gives it (uninitialised, std::bad_alloc when there is none); the huge
// pages are a hint the kernel may ignore.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace platform {

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

template <typename T>
struct LargeTableAllocator {
  using value_type = T;
  LargeTableAllocator() = default;
  template <typename U>
  LargeTableAllocator(const LargeTableAllocator<U>&) {}

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kHugePageBytes) return static_cast<T*>(::operator new(bytes));
    const size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* p = std::aligned_alloc(kHugePageBytes, rounded);
    if (!p) throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kHugePageBytes)
      ::operator delete(p);
    else
      std::free(p);
  }
  template <typename U>
  bool operator==(const LargeTableAllocator<U>&) const {
    return true;
  }
};

}  // namespace platform
