// Recycled memory for the compiler's most numerous small records: reference
// count blocks, types, symbol objects and parameter nodes. Expressions make
// and drop types by the hundred thousand in a large program; a freed block
// goes on a free list and is handed out again, which costs far less than a
// trip through the general-purpose allocator each time.
//
// The compilation owns the lists: Compile_Init gives them to its thread and
// Compile_Exit (or the library's unloading) hands every block on them back
// to the system. Only the owning thread uses them, so no lock is needed;
// records made or freed on any other thread, or with no compilation open,
// go through the general allocator. The lists are plain library data, found
// without thread storage. Under AddressSanitizer the pool steps aside, so
// that every block stays checked.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace Keelo {

#if defined(__SANITIZE_ADDRESS__)
#define KEELO_BLOCK_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEELO_BLOCK_POOL 0
#endif
#endif
#ifndef KEELO_BLOCK_POOL
#define KEELO_BLOCK_POOL 1
#endif

// The owner of every BlockPool's list.
class BlockPools {
 public:
  // The calling thread's compilation takes the lists, unless another one
  // holds them.
  static void Claim();
  // Hands every block back to the system and leaves the lists unowned.
  static void End();

 private:
  template <size_t Size>
  friend class BlockPool;
  struct FreeBlock {
    FreeBlock* next;
  };
  // The owning thread (its thread pointer), or null.
  static std::atomic<void*> owner_;
  static bool OnOwner() {
    return owner_.load(std::memory_order_relaxed) == __builtin_thread_pointer();
  }
  // Records a list that receives its first block, so that End finds it;
  // false when the table is full (the block then goes to the system).
  static bool Register(FreeBlock** head);
  static constexpr size_t kMaxLists = 32;
  static FreeBlock** lists_[kMaxLists];
  static size_t listCount_;
};

// Blocks of `Size` bytes. Records use it through the operators that
// KEELO_POOLED_RECORD declares; a request of another size (a derived class)
// goes to the general allocator.
template <size_t Size>
class BlockPool {
 public:
  static void* Allocate(size_t size) {
#if KEELO_BLOCK_POOL
    if (size == Size && BlockPools::OnOwner() && head_) {
      FreeBlock* block = head_;
      head_ = block->next;
      // The list runs through memory freed long ago and out of the cache by
      // now: asking for the next block at once spares the next allocation
      // the wait for it (records are made in bursts).
      __builtin_prefetch(head_, 1);
      return block;
    }
#endif
    return ::operator new(size);
  }

  static void Release(void* p, [[maybe_unused]] size_t size) noexcept {
    if (!p) return;
#if KEELO_BLOCK_POOL
    if (size == Size && BlockPools::OnOwner()) {
      if (registered_ || (registered_ = BlockPools::Register(&head_))) [[likely]] {
        head_ = ::new (p) FreeBlock{head_};
        return;
      }
    }
#endif
    ::operator delete(p);
  }

 private:
  static_assert(Size >= sizeof(void*), "a block must hold the free list link");
  using FreeBlock = BlockPools::FreeBlock;
  static inline FreeBlock* head_ = nullptr;
  static inline bool registered_ = false;
};

// Declares a record's class-specific new and delete through its BlockPool.
#define KEELO_POOLED_RECORD(Record)                                                            \
  static void* operator new(size_t size) { return BlockPool<sizeof(Record)>::Allocate(size); } \
  static void operator delete(void* p, size_t size) noexcept {                                 \
    BlockPool<sizeof(Record)>::Release(p, size);                                               \
  }

}  // namespace Keelo
