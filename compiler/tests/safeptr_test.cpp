// Lifetime of the reference-counted pointers: who frees what, and when.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "compiler/safeptr.h"

namespace Keelo {
namespace {

std::vector<std::string> destroyed;

struct Tracked {
  std::string name;
  explicit Tracked(std::string n = "anon") : name(std::move(n)) {}
  ~Tracked() { destroyed.push_back(name); }
};

// A list node like a parameter list: a value, then the next node.
struct Node {
  StrongRef<Tracked> value;
  StrongRef<Node> next;
  std::string name;
  explicit Node(std::string n) : name(std::move(n)) {}
  ~Node() { destroyed.push_back(name); }
};

class SafePtrTest : public ::testing::Test {
 protected:
  void SetUp() override { destroyed.clear(); }
};

TEST_F(SafePtrTest, NullPointersReleaseNothing) {
  StrongRef<Tracked> strong;
  WeakRef<Tracked> weak;
  strong.Release();
  weak.Release();
  strong = StrongRef<Tracked>();
  weak = strong;
  EXPECT_TRUE(strong.IsNull());
  EXPECT_FALSE(weak.IsLive());
  EXPECT_EQ(strong.TotalCount(), 0);
  EXPECT_TRUE(destroyed.empty());
}

TEST_F(SafePtrTest, PointeeLivesUntilLastStrongAndBlockUntilLastWeak) {
  StrongRef<Tracked> first = MakeRef<Tracked>("x");
  StrongRef<Tracked> second = first;
  WeakRef<Tracked> weak = first;
  EXPECT_EQ(first.StrongCount(), 2);
  EXPECT_EQ(first.TotalCount(), 3);

  first.Release();
  EXPECT_TRUE(destroyed.empty());
  EXPECT_TRUE(weak.IsLive());
  EXPECT_EQ(weak->name, "x");

  second.Release();
  EXPECT_EQ(destroyed, std::vector<std::string>{"x"});
  EXPECT_FALSE(weak.IsLive());
  EXPECT_EQ(weak.TotalCount(), 1);  // the block outlives the pointee
  EXPECT_EQ(weak.get(), nullptr);
  weak.Release();  // frees the block (checked by the sanitizers)
  EXPECT_EQ(weak.TotalCount(), 0);
}

TEST_F(SafePtrTest, SelfAndSamePointeeAssignmentKeepCounts) {
  StrongRef<Tracked> a = MakeRef<Tracked>("a");
  StrongRef<Tracked> b = a;
  StrongRef<Tracked>& alias = a;
  a = alias;
  a = b;
  EXPECT_EQ(a.StrongCount(), 2);
  EXPECT_EQ(a.TotalCount(), 2);

  WeakRef<Tracked> w = a;
  WeakRef<Tracked>& walias = w;
  w = walias;
  w = b;
  EXPECT_EQ(a.TotalCount(), 3);
}

TEST_F(SafePtrTest, ChainIsFreedNodeByNodeEachNextBeforeItsValue) {
  StrongRef<Node> head = MakeRef<Node>("node1");
  head->value = MakeRef<Tracked>("value1");
  head->next = MakeRef<Node>("node2");
  head->next->value = MakeRef<Tracked>("value2");
  head.Release();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"node1", "node2", "value2", "value1"}));
}

// Assigning a pointer that lives inside the target's own pointee (as closing a
// scope does with its parent) must not lose the source.
TEST_F(SafePtrTest, AssigningFromInsideTheTargetsPointee) {
  StrongRef<Node> top = MakeRef<Node>("inner");
  top->next = MakeRef<Node>("outer");
  top = top->next;
  EXPECT_EQ(destroyed, std::vector<std::string>{"inner"});
  EXPECT_EQ(top->name, "outer");
  EXPECT_EQ(top.StrongCount(), 1);
}

TEST_F(SafePtrTest, WeakAssignments) {
  StrongRef<Tracked> s = MakeRef<Tracked>("s");
  WeakRef<Tracked> w = s;
  w = nullptr;  // gives back its share
  EXPECT_EQ(s.TotalCount(), 1);

  w = s;
  s.Release();
  WeakRef<Tracked> copy = w;  // a copy of an expired pointer keeps the block too
  EXPECT_EQ(copy.TotalCount(), 2);
  EXPECT_FALSE(copy.IsLive());
  EXPECT_TRUE(copy.Lock().IsNull());
}

TEST_F(SafePtrTest, WeakMovesHandOverTheShareWithoutCounting) {
  StrongRef<Tracked> s = MakeRef<Tracked>("s");
  StrongRef<Tracked> t = MakeRef<Tracked>("t");
  WeakRef<Tracked> w = s;
  WeakRef<Tracked> moved = std::move(w);
  EXPECT_EQ(s.TotalCount(), 2);
  EXPECT_FALSE(w.IsLive());
  EXPECT_EQ(moved.get(), s.get());

  WeakRef<Tracked> other = t;
  other = std::move(moved);  // gives back its share of t, takes the one of s
  EXPECT_EQ(s.TotalCount(), 2);
  EXPECT_EQ(t.TotalCount(), 1);
  EXPECT_EQ(other.get(), s.get());

  WeakRef<Tracked> same = s;
  other = std::move(same);  // the same pointee: the source's share goes back
  EXPECT_EQ(s.TotalCount(), 2);
  EXPECT_FALSE(same.IsLive());

  s.Release();
  WeakRef<Tracked> expired = std::move(other);  // the block lives on with the moved pointer
  EXPECT_EQ(expired.TotalCount(), 1);
  EXPECT_FALSE(expired.IsLive());
  WeakRef<Tracked> target = t;
  target = std::move(expired);  // the expired source's block goes with the target
  EXPECT_EQ(t.TotalCount(), 1);
  EXPECT_FALSE(target.IsLive());
  EXPECT_EQ(target.TotalCount(), 1);
}

TEST_F(SafePtrTest, LockGivesAStrongPointerWhileLive) {
  StrongRef<Tracked> s = MakeRef<Tracked>("s");
  WeakRef<Tracked> w = s;
  StrongRef<Tracked> locked = w.Lock();
  EXPECT_EQ(locked, s);
  s.Release();
  EXPECT_TRUE(destroyed.empty());
  locked.Release();
  EXPECT_EQ(destroyed, std::vector<std::string>{"s"});
}

TEST_F(SafePtrTest, ExpiredWeakKeyOrdersLikeNull) {
  StrongRef<Tracked> a = MakeRef<Tracked>("a");
  StrongRef<Tracked> b = MakeRef<Tracked>("b");
  WeakRef<Tracked> wa = a, wb = b, none;
  EXPECT_TRUE(none < wa);
  EXPECT_TRUE(none < wb);
  b.Release();
  EXPECT_FALSE(none < wb);
  EXPECT_FALSE(wb < none);
  EXPECT_TRUE(wb < wa);

  std::map<WeakRef<Tracked>, int> table;
  table[wa] = 1;
  EXPECT_EQ(table.count(WeakRef<Tracked>(a)), 1u);
  EXPECT_EQ(table.count(none), 0u);
}

struct Throws {
  Throws() { throw std::runtime_error("no"); }
};

TEST_F(SafePtrTest, FailedConstructionFreesTheCountBlock) {
  EXPECT_THROW(MakeRef<Throws>(), std::runtime_error);  // a leak shows under the sanitizers
}

using SafePtrDeathTest = SafePtrTest;

TEST_F(SafePtrDeathTest, DereferencingNullOrExpiredStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StrongRef<Tracked> null;
  EXPECT_DEATH((void)null->name, "ptr_ != 0, file safeptr");
  WeakRef<Tracked> weak;
  {
    StrongRef<Tracked> s = MakeRef<Tracked>("gone");
    weak = s;
  }
  EXPECT_DEATH((void)(*weak).name,
               "ptr_ != 0 && refCounts_ != 0 && !isZero \\(refCounts_->strongRefs_\\)");
}

}  // namespace
}  // namespace Keelo
