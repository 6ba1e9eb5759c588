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
  int state(int key) const;

  static constexpr int kBuckets = 128;

 private:
  struct Elem {
    int key;
    int val;
    Elem* next;
  };
  Elem* buckets_[kBuckets];
};

}  // namespace Keelo
