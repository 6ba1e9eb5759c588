// Recycled memory for the compiler's most numerous small records: reference
// count blocks, types, symbol objects and parameter nodes. Expressions make
// and drop types by the hundred thousand in a large program; a freed block
// goes on a free list and is handed out again, which costs far less than a
// trip through the general-purpose allocator each time.
//
// Each thread keeps its own lists, so no lock is needed and a block may be
// freed on another thread than the one that made it. Blocks on a list are
// kept for reuse and never handed back to the system. Under AddressSanitizer
// the pool steps aside, so that every block stays checked.
#pragma once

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

// Blocks of `Size` bytes. Records use it through the operators that
// KEELO_POOLED_RECORD declares; a request of another size (a derived class)
// goes to the general allocator.
template <size_t Size>
class BlockPool {
 public:
  static void* Allocate(size_t size) {
#if KEELO_BLOCK_POOL
    FreeBlock*& head = Head();
    if (size == Size && head) {
      FreeBlock* block = head;
      head = block->next;
      // The list runs through memory freed long ago and out of the cache by
      // now: asking for the next block at once spares the next allocation
      // the wait for it (records are made in bursts).
      __builtin_prefetch(head, 1);
      return block;
    }
#endif
    return ::operator new(size);
  }

  static void Release(void* p, [[maybe_unused]] size_t size) noexcept {
    if (!p) return;
#if KEELO_BLOCK_POOL
    if (size == Size) {
      FreeBlock*& head = Head();
      head = ::new (p) FreeBlock{head};
      return;
    }
#endif
    ::operator delete(p);
  }

 private:
  static_assert(Size >= sizeof(void*), "a block must hold the free list link");
  struct FreeBlock {
    FreeBlock* next;
  };
  // Initial-exec: the list head is reached without a call into the dynamic
  // loader (a few words of static thread storage).
  static FreeBlock*& Head() {
    static thread_local FreeBlock* head __attribute__((tls_model("initial-exec"))) = nullptr;
    return head;
  }
};

// Declares a record's class-specific new and delete through its BlockPool.
#define KEELO_POOLED_RECORD(Record)                                  \
  static void* operator new(size_t size) {                           \
    return BlockPool<sizeof(Record)>::Allocate(size);                \
  }                                                                  \
  static void operator delete(void* p, size_t size) noexcept {       \
    BlockPool<sizeof(Record)>::Release(p, size);                     \
  }

}  // namespace Keelo
