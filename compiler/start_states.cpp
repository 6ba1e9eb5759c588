#include "compiler/start_states.h"

#include "compiler/bucket_lists.h"

namespace Keelo {

StartStates::StartStates() = default;

StartStates::~StartStates() { DeleteBucketLists(buckets_); }

void StartStates::set(int key, int val) {
  Elem*& bucket = buckets_[key & (kBuckets - 1)];
  bucket = new Elem{key, val, bucket};
  // The newest entry is in front of its list, so it is the one found.
  if (static_cast<unsigned>(key) < kBuckets) direct_[key] = val;
}

int StartStates::StateInLists(int key) const {
  for (Elem* e = buckets_[key & (kBuckets - 1)]; e; e = e->next)
    if (e->key == key) return e->val;
  return 0;
}

}  // namespace Keelo
