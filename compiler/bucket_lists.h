// The buckets of the scanner's small hash tables (keywords, start states):
// each bucket the head of a singly linked list of heap entries through `next`.
#pragma once

#include <cstddef>

namespace Keelo {

// Deletes every entry of every bucket's list and leaves the buckets empty.
template <class Entry, std::size_t N>
void DeleteBucketLists(Entry* (&buckets)[N]) {
  for (Entry*& bucket : buckets) {
    while (bucket) {
      Entry* next = bucket->next;
      delete bucket;
      bucket = next;
    }
  }
}

}  // namespace Keelo
