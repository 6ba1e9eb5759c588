// Reference-counted pointers shared by every record of the compiler.
//
// StrongRef<T> keeps its pointee alive; WeakRef<T> observes it and can tell
// whether it still exists. Both hold two words: the pointee and a count block
// allocated apart from it and shared by every pointer to that pointee. The
// pointee lives while strong pointers hold it; the count block lives while any
// pointer holds it, so weak pointers can outlive the pointee.
//
// Every dereference is checked in every build (Release included): a failed
// check prints the condition, the header name and the line, then stops the
// program. The check is our own, not assert(), which NDEBUG would remove.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "compiler/block_pool.h"

namespace Keelo {

// Prints the report of a failed pointer check and stops the program.
[[noreturn]] inline void SafePtrCheckFailed(const char* condition, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file safeptr, line %d\n", condition, line);
  std::fflush(stderr);
  std::abort();
}

#define SAFEPTR_CHECK(cond) ((cond) ? (void)0 : ::Keelo::SafePtrCheckFailed(#cond, __LINE__))

// The count block: first the number of pointers of both kinds that hold it,
// then the number of strong pointers. A new block holds one strong pointer.
struct RefCounts {
  std::atomic<int32_t> totalRefs_{1};
  std::atomic<int32_t> strongRefs_{1};

  static bool isZero(const std::atomic<int32_t>& count) { return count.load() == 0; }
  static void Increment(std::atomic<int32_t>& count) { count.fetch_add(1); }
  // Decrements a count and returns the value the decrement left.
  static int32_t Decrement(std::atomic<int32_t>& count) { return count.fetch_sub(1) - 1; }
  // Drops one pointer's share of the block, which goes with the last share,
  // and clears the pointer's two words. Strong and weak pointers both end here.
  template <class T>
  static void DropShare(T*& ptr, RefCounts*& refCounts) {
    ptr = nullptr;
    if (Decrement(refCounts->totalRefs_) == 0) delete refCounts;
    refCounts = nullptr;
  }
  // Releases a strong or weak pointer, then gives it the two words, whose
  // counts already include it. They come by value: the release may destroy
  // the place they were read from.
  template <class Ref, class T>
  static void Adopt(Ref& ref, T* ptr, RefCounts* refCounts) {
    ref.Release();
    ref.ptr_ = ptr;
    ref.refCounts_ = refCounts;
  }

  KEELO_POOLED_RECORD(RefCounts)
};

template <class T>
class WeakRef;
template <class T>
class StrongRef;
template <class T, class... Args>
StrongRef<T> MakeRef(Args&&... args);

template <class T>
class StrongRef {
 public:
  StrongRef() = default;
  StrongRef(std::nullptr_t) {}

  // Takes ownership of a freshly allocated pointee. When the count block
  // cannot be allocated, the pointee is freed and the failure passes on.
  explicit StrongRef(T* fresh) {
    if (!fresh) return;
    try {
      refCounts_ = new RefCounts;
    } catch (...) {
      delete fresh;
      throw;
    }
    ptr_ = fresh;
  }

  StrongRef(const StrongRef& other) : ptr_(other.ptr_), refCounts_(other.refCounts_) {
    if (ptr_) {
      RefCounts::Increment(refCounts_->strongRefs_);
      RefCounts::Increment(refCounts_->totalRefs_);
    }
  }

  StrongRef(StrongRef&& other) noexcept : ptr_(other.ptr_), refCounts_(other.refCounts_) {
    other.ptr_ = nullptr;
    other.refCounts_ = nullptr;
  }

  ~StrongRef() { Release(); }

  // The source's counts go up before the target is released, so a pointee
  // that both hold (directly or through the target's pointee) survives.
  StrongRef& operator=(const StrongRef& other) {
    if (ptr_ == other.ptr_) return *this;
    if (other.ptr_) {
      RefCounts::Increment(other.refCounts_->strongRefs_);
      RefCounts::Increment(other.refCounts_->totalRefs_);
    }
    RefCounts::Adopt(*this, other.ptr_, other.refCounts_);
    return *this;
  }

  StrongRef& operator=(StrongRef&& other) noexcept {
    if (this == &other) return *this;
    if (ptr_ == other.ptr_) {
      other.Release();
      return *this;
    }
    T* p = other.ptr_;
    RefCounts* rc = other.refCounts_;
    other.ptr_ = nullptr;
    other.refCounts_ = nullptr;
    RefCounts::Adopt(*this, p, rc);
    return *this;
  }

  StrongRef& operator=(std::nullptr_t) {
    Release();
    return *this;
  }

  // Drops this pointer's share: the pointee goes with the last strong
  // pointer, the count block with the last pointer of either kind.
  void Release() {
    if (!ptr_) return;
    if (RefCounts::Decrement(refCounts_->strongRefs_) == 0) delete ptr_;
    RefCounts::DropShare(ptr_, refCounts_);
  }

  T& operator*() const {
    SAFEPTR_CHECK(ptr_ != 0);
    return *ptr_;
  }
  T* operator->() const {
    SAFEPTR_CHECK(ptr_ != 0);
    return ptr_;
  }

  T* get() const { return ptr_; }
  bool IsNull() const { return ptr_ == nullptr; }
  explicit operator bool() const { return ptr_ != nullptr; }

  friend bool operator==(const StrongRef& a, const StrongRef& b) { return a.ptr_ == b.ptr_; }
  friend bool operator==(const StrongRef& a, std::nullptr_t) { return a.ptr_ == nullptr; }
  // Orders by pointee address, for maps and sets keyed by strong pointers.
  friend bool operator<(const StrongRef& a, const StrongRef& b) {
    return reinterpret_cast<uintptr_t>(a.ptr_) < reinterpret_cast<uintptr_t>(b.ptr_);
  }

  // Read-only views of the counts, for diagnostics and tests.
  int32_t StrongCount() const { return refCounts_ ? refCounts_->strongRefs_.load() : 0; }
  int32_t TotalCount() const { return refCounts_ ? refCounts_->totalRefs_.load() : 0; }

 private:
  friend class WeakRef<T>;
  friend struct RefCounts;
  template <class U, class... Args>
  friend StrongRef<U> MakeRef(Args&&... args);
  StrongRef(T* p, RefCounts* rc) : ptr_(p), refCounts_(rc) {}

  T* ptr_ = nullptr;
  RefCounts* refCounts_ = nullptr;
};

// Allocates a count block, then a pointee built from the arguments. When the
// pointee cannot be allocated or built, the count block is freed and the
// failure passes on.
template <class T, class... Args>
StrongRef<T> MakeRef(Args&&... args) {
  RefCounts* rc = new RefCounts;
  T* p;
  try {
    p = new T(std::forward<Args>(args)...);
  } catch (...) {
    delete rc;
    throw;
  }
  return StrongRef<T>(p, rc);
}

template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(std::nullptr_t) {}
  WeakRef(const StrongRef<T>& s) : ptr_(s.ptr_), refCounts_(s.refCounts_) {
    if (ptr_) RefCounts::Increment(refCounts_->totalRefs_);
  }
  WeakRef(const WeakRef& w) : ptr_(w.ptr_), refCounts_(w.refCounts_) {
    if (ptr_) RefCounts::Increment(refCounts_->totalRefs_);
  }
  // Takes the source's share of the count block: no count changes.
  WeakRef(WeakRef&& w) noexcept : ptr_(w.ptr_), refCounts_(w.refCounts_) {
    w.ptr_ = nullptr;
    w.refCounts_ = nullptr;
  }
  ~WeakRef() { Release(); }

  WeakRef& operator=(const WeakRef& other) {
    Assign(other.Live(), other.ptr_, other.refCounts_);
    return *this;
  }
  // The counts end as after a copy and the source's release.
  WeakRef& operator=(WeakRef&& other) noexcept {
    if (this == &other) return *this;
    if (Live() == other.Live()) {
      other.Release();
      return *this;
    }
    RefCounts::Adopt(*this, other.ptr_, other.refCounts_);
    other.ptr_ = nullptr;
    other.refCounts_ = nullptr;
    return *this;
  }
  WeakRef& operator=(const StrongRef<T>& other) {
    Assign(other.ptr_, other.ptr_, other.refCounts_);
    return *this;
  }
  WeakRef& operator=(std::nullptr_t) {
    Release();
    return *this;
  }

  // Drops this pointer's share of the count block; never touches the pointee.
  void Release() {
    if (ptr_) RefCounts::DropShare(ptr_, refCounts_);
  }

  // True while the pointee exists.
  bool IsLive() const { return refCounts_ && !RefCounts::isZero(refCounts_->strongRefs_); }
  bool IsExpired() const { return !IsLive(); }

  // A strong pointer to the pointee, null when it no longer exists.
  StrongRef<T> Lock() const {
    if (!ptr_ || !refCounts_) return StrongRef<T>();
    int32_t n = refCounts_->strongRefs_.load();
    while (n > 0) {
      if (refCounts_->strongRefs_.compare_exchange_weak(n, n + 1)) {
        RefCounts::Increment(refCounts_->totalRefs_);
        return StrongRef<T>(ptr_, refCounts_);
      }
    }
    return StrongRef<T>();
  }

  T& operator*() const {
    SAFEPTR_CHECK(ptr_ != 0 && refCounts_ != 0 && !isZero (refCounts_->strongRefs_));
    return *ptr_;
  }
  T* operator->() const {
    SAFEPTR_CHECK(ptr_ != 0 && refCounts_ != 0 && !isZero (refCounts_->strongRefs_));
    return ptr_;
  }

  // The pointee when live, else null.
  T* get() const { return Live(); }

  // Weak pointers order by their live pointee's address; an expired or null
  // one counts as address 0.
  friend bool operator<(const WeakRef& a, const WeakRef& b) {
    return reinterpret_cast<uintptr_t>(a.Live()) < reinterpret_cast<uintptr_t>(b.Live());
  }
  friend bool operator==(const WeakRef& a, const WeakRef& b) { return a.Live() == b.Live(); }

  int32_t TotalCount() const { return refCounts_ ? refCounts_->totalRefs_.load() : 0; }

 private:
  friend struct RefCounts;
  static bool isZero(const std::atomic<int32_t>& count) { return RefCounts::isZero(count); }
  T* Live() const { return IsLive() ? ptr_ : nullptr; }

  // Takes the source's two words; a source whose live pointee equals ours
  // changes nothing.
  void Assign(T* sourceLive, T* p, RefCounts* rc) {
    if (Live() == sourceLive) return;
    if (p) RefCounts::Increment(rc->totalRefs_);
    RefCounts::Adopt(*this, p, rc);
  }

  T* ptr_ = nullptr;
  RefCounts* refCounts_ = nullptr;
};

}  // namespace Keelo
