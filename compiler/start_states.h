// The scanner's start states: the automaton state for each first character,
// kept in 128 buckets by the character's low 7 bits.
#pragma once

namespace Keelo {

class StartStates {
 public:
  StartStates();
  virtual ~StartStates();
  StartStates(const StartStates&) = delete;
  StartStates& operator=(const StartStates&) = delete;

  // Puts a new entry in front of its bucket's list.
  void set(int key, int val);
  // The state of the entry for exactly this character, or 0 when there is none.
  // Characters below 128, the first character of nearly every token, are
  // answered from a flat table that `set` keeps equal to the lists.
  int state(int key) const {
    return static_cast<unsigned>(key) < kBuckets ? direct_[key] : StateInLists(key);
  }

  static constexpr int kBuckets = 128;

 private:
  int StateInLists(int key) const;

  struct Elem {
    int key;
    int val;
    Elem* next;
  };
  Elem* buckets_[kBuckets] = {};
  int direct_[kBuckets] = {};  // the state of each character below 128
};

}  // namespace Keelo
