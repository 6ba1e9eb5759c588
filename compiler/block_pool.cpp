// The owner of the block pools' lists, and their end.
#include "compiler/block_pool.h"

namespace Keelo {

std::atomic<void*> BlockPools::owner_{nullptr};
BlockPools::FreeBlock** BlockPools::lists_[kMaxLists] = {};
size_t BlockPools::listCount_ = 0;

void BlockPools::Claim() {
  void* expected = nullptr;
  owner_.compare_exchange_strong(expected, __builtin_thread_pointer());
}

bool BlockPools::Register(FreeBlock** head) {
  if (listCount_ == kMaxLists) return false;
  lists_[listCount_++] = head;
  return true;
}

void BlockPools::End() {
  owner_.store(nullptr);
  for (size_t i = 0; i < listCount_; ++i) {
    while (FreeBlock* block = *lists_[i]) {
      *lists_[i] = block->next;
      ::operator delete(block);
    }
  }
}

namespace {

// The library's unloading (or the process's exit) ends the lists of a
// compilation that was never closed.
struct EndAtUnload {
  ~EndAtUnload() { BlockPools::End(); }
} endAtUnload;

}  // namespace

}  // namespace Keelo
