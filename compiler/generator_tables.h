// The ordered site tables of the code Generator (jumps, pending sites,
// relocations, debug lines): each is kept ascending by code offset, and the
// code being written or reshaped is nearly always at the tail.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace Keelo::generator_tables {

// std::partition_point for the site tables, searched from the end. The code
// being written or reshaped is nearly always the current function, at the
// tail of tables that span the whole program: probes at distances 1, 2, 4,
// ... from the end bound the point, and a binary search finds it within.
template <class It, class Pred>
It TailPartitionPoint(It first, It last, Pred pred) {
  It high = last;  // everything from here on fails pred
  for (typename std::iterator_traits<It>::difference_type step = 1; high != first; step *= 2) {
    It probe = high - first > step ? high - step : first;
    if (pred(*probe)) return std::partition_point(probe + 1, high, pred);
    high = probe;
  }
  return first;
}

// Index of the first element of an ascending vector whose key is >= x.
template <class T, class Key>
size_t FirstAtOrAbove(const std::vector<T>& v, int x, Key key) {
  return TailPartitionPoint(v.begin(), v.end(), [&](const T& e) { return key(e) < x; }) - v.begin();
}

// Inserts into a table ascending by offset, behind equal offsets.
template <class T, class Off>
void InsertSorted(std::vector<T>& table, const T& item, Off off) {
  // Code is mostly appended: the item mostly goes at the end.
  if (table.empty() || off(table.back()) <= off(item)) {
    table.push_back(item);
    return;
  }
  auto at = TailPartitionPoint(table.begin(), table.end(),
                               [&](const T& e) { return off(e) <= off(item); });
  table.insert(at, item);
}

}  // namespace Keelo::generator_tables
