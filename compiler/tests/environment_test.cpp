// The symbol table: offsets, lookups, the declaration rules and their
// diagnostics, labels, tags and string literals.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "compiler/environment.h"

namespace Keelo {
namespace {

TypeRef Int() { return MakeInt(true); }
TypeRef Char() { return MakeChar(true); }
TypeRef Long() { return MakeLong(true); }

// Builds the parameter list for a function type. Each new node goes in front of the list so far,
// so walking the vector backwards leaves the parameters in the order written. Tests of functions
// without parameters pass a single void, as C's (void) does.
TypeRef Fn(const TypeRef& ret, std::vector<TypeRef> params) {
  ParamRef list;
  for (auto it = params.rbegin(); it != params.rend(); ++it) list = MakeParamNode(*it, list);
  return MakeFunction(ret, list);
}

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// An environment with "$public" open, whose errors are caught as
// "E008 name declared twice: 'x'" and whose address assignments are recorded.
class EnvironmentTest : public ::testing::Test {
 protected:
  Environment env;
  // Raw pointers serve here for identity alone; the order of the entries is the order in which
  // addresses were given out.
  std::vector<std::pair<Object*, int>> assigned;

  // The hooks are set before the first scope opens, so whatever a test does next already goes
  // through them.
  void SetUp() override {
    env.reportError = [](int number, const MessageArgs& values) {
      // Throwing leaves the failing call at once, as a real diagnostic would. Number 8 gives "E008
      // " and then the message with its fields filled in.
      throw FormatFields(L"E%03d ", {number}) + FormatFields(ErrorManager::ErrMsg(number), values);
    };
    // This hook replaces the default way of giving an address, so it has to store the address
    // itself besides recording it.
    env.setAddress = [this](const ObjectRef& object, int address) {
      assigned.push_back({object.get(), address});
      object->address = address;
    };
    env.OpenScope(L"$public");
  }

  // The diagnostic an action raises, or "" when it raises none.
  static std::wstring ErrorOf(const std::function<void()>& action) {
    // Catches just the wstring thrown by the reportError hook; an ErrorException or a failed
    // internal check passes through and fails the test.
    try {
      action();
    } catch (const std::wstring& text) { return text; }
    return L"";
  }

  // Brings the depth from -1, with "$public" alone open, to 0.
  void OpenFile() { env.OpenScope(L"$globals"); }

  // What the end of a translation unit does: public and extern variables and
  // functions move to "$public" (or hand their storage to the object of that
  // name already there), then "$globals" closes.
  void CloseFile() {
    std::vector<ObjectRef>& list = env.globalsScope->objects;
    for (size_t i = 0; i < list.size();) {
      // A copy of the reference, not an alias into the list: it keeps the object alive and
      // reachable across the erase below.
      ObjectRef o = list[i];
      bool published = (o->kind == OK_VARIABLE || o->kind == OK_FUNCTION) &&
                       (o->storage == SC_PUBLIC || o->storage == SC_EXTERN);
      if (!published) {
        ++i;
        continue;
      }
      ObjectRef there = env.FindInScope(env.publicScope, o->name);
      // Lookups answer with a placeholder and not with null, so absence is tested through IsUndef.
      if (!env.IsUndef(there)) {
        there->storage = o->storage;
        ++i;
      } else {
        env.publicScope->objects.push_back(o);
        // The erase moves the next entry into position i, so the index stays put on this path and
        // advances on the others.
        list.erase(list.begin() + i);
      }
    }
    env.CloseScope();
  }

  // Address -1 asks Declare to choose the offset; any other value, such as 40 in a later test, is
  // kept.
  ObjectRef Var(const std::wstring& name, int storage, const TypeRef& type) {
    return env.Declare(name, OK_VARIABLE, storage, -1, type);
  }

  // Opens a function's outermost scope and declares the function in the
  // scope around it, as a function definition does.
  ObjectRef OpenFunction(const std::wstring& name, const TypeRef& type, int storage = SC_PUBLIC) {
    // The scope must be open first, because DeclareFunction expects it on top and declares in the
    // one around it. It is still open on return, so the caller has to close it.
    env.OpenScope(name);
    return env.DeclareFunction(name, storage, type);
  }

  // An object may be listed several times in one scope, so the tests count its listings.
  size_t Listings(const ScopeRef& scope, const ObjectRef& object) {
    return std::count(scope->objects.begin(), scope->objects.end(), object);
  }
};

// Traces two sibling blocks. Block 1 starts at the function's size, 2: char b takes 2, long c
// takes 3 to 6 without alignment, and closing raises the function's high-water mark to 7. Block 2
// starts at 2 again and reuses that room; it closes at 4, which leaves the mark at 7.
TEST_F(EnvironmentTest, WorkedOffsetExample) {
  OpenFile();
  env.OpenScope(L"f");
  ScopeRef function = env.topScope;
  ScopeRef block;
  struct Step {
    const char* what;
    std::function<void()> action;
    int offset;  // of the object declared, -1 when none
    // Sizes expected after the step; -1 for the block values means no block has been opened yet.
    int fnData, fnHigh, blockData, blockHigh;
  };
  ObjectRef last;
  auto declare = [&](const wchar_t* name, TypeRef type) {
    // The name and type are captured by value because this lambda runs after declare has returned;
    // the rest is reached by reference.
    return [&, name, type] { last = Var(name, SC_AUTO, type); };
  };
  auto open = [&] {
    env.OpenScope(env.BlockScopeName());
    // Taken after the scope opens. Holding the reference keeps a closed block readable, so its
    // final sizes can still be checked.
    block = env.topScope;
  };
  auto close = [&] { env.CloseScope(); };
  const std::vector<Step> steps = {
      {"int a", declare(L"a", Int()), 0, 2, 0, -1, -1},
      {"open block 1", open, -1, 2, 0, 2, 2},
      {"char b", declare(L"b", Char()), 2, 2, 0, 3, 2},
      {"long c", declare(L"c", Long()), 3, 2, 0, 7, 2},
      {"close block 1", close, -1, 2, 7, 7, 7},
      {"open block 2", open, -1, 2, 7, 2, 2},
      {"int d", declare(L"d", Int()), 2, 2, 7, 4, 2},
      {"close block 2", close, -1, 2, 7, 4, 4},
  };
  for (const Step& s : steps) {
    // Cleared so that an object left from an earlier step cannot pass for the one this step should
    // declare.
    last = ObjectRef();
    s.action();
    if (s.offset >= 0) {
      ASSERT_TRUE(last) << s.what;
      EXPECT_EQ(last->address, s.offset) << s.what;
      EXPECT_EQ(last->level, env.depth) << s.what;
    }
    EXPECT_EQ(function->dataSize, s.fnData) << s.what;
    EXPECT_EQ(function->highWater, s.fnHigh) << s.what;
    if (s.blockData >= 0) {
      EXPECT_EQ(block->dataSize, s.blockData) << s.what;
      EXPECT_EQ(block->highWater, s.blockHigh) << s.what;
    }
  }
  // The room the function needs is the larger of the two: its own variables take 2 bytes, but
  // block 1 reached 7.
  EXPECT_EQ(std::max(function->highWater, function->dataSize), 7);
  EXPECT_EQ(env.topScope, function);
  EXPECT_EQ(env.depth, 1);
}

TEST_F(EnvironmentTest, GlobalsOfSuccessiveFilesFollowOneAnother) {
  OpenFile();
  EXPECT_EQ(Var(L"g", SC_PUBLIC, Int())->address, 0);
  EXPECT_EQ(Var(L"s", SC_STATIC, Long())->address, 2);
  ObjectRef twin = env.DeclareInGlobals(L"f$t", OK_VARIABLE, Char());
  EXPECT_EQ(twin->address, 6);
  // The name exists already, so the same object comes back and the type passed now adds no room:
  // the size below is 7, not 11.
  EXPECT_EQ(env.DeclareInGlobals(L"f$t", OK_VARIABLE, Long()), twin);
  CloseFile();
  EXPECT_EQ(env.publicScope->dataSize, 7);
  OpenFile();
  ObjectRef next = Var(L"h", SC_PUBLIC, Int());
  // The second file goes on where the first ended: 2 bytes for g, 4 for s and 1 for the twin.
  EXPECT_EQ(next->address, 7);
  EXPECT_EQ(next->level, 0);
  // Reserve adds room without declaring anything.
  env.Reserve(next);
  // h took bytes 7 and 8, and Reserve adds the size of an int once more: 9 + 2 = 11.
  EXPECT_EQ(env.globalsScope->dataSize, 11);

  // Parameters take their own offsets; a member list starts at 0.
  env.OpenScope(L"f");
  EXPECT_EQ(env.Declare(L"p", OK_PARAMETER, SC_AUTO, -1, Long())->address, 0);
  EXPECT_EQ(env.Declare(L"q", OK_PARAMETER, SC_AUTO, -1, Int())->address, 4);
  env.OpenScope(L"tag$s", true);
  EXPECT_EQ(Var(L"m", SC_AUTO, Int())->address, 0);
  // A given address is used as it is, not the next free offset.
  EXPECT_EQ(env.Declare(L"given", OK_VARIABLE, SC_AUTO, 40, Int())->address, 40);
  env.CloseScope(true);
  // The member at 40 lies far beyond the function's data, yet a closed member list leaves the
  // high-water mark of the scope around it alone.
  EXPECT_EQ(env.topScope->highWater, 0);
}

// Runs each scenario in a fresh environment.
class DeclarationErrors : public EnvironmentTest {
 public:
  void TestBody() override {}
  using EnvironmentTest::CloseFile;
  using EnvironmentTest::ErrorOf;
  using EnvironmentTest::OpenFile;
  using EnvironmentTest::OpenFunction;
  using EnvironmentTest::SetUp;
  using EnvironmentTest::Var;
  Environment& Env() { return env; }
};

// The action starts with "$public" open and nothing else, so it opens the file and function scopes
// it needs. An error from any of its steps counts, so the steps before the last must succeed.
struct ErrorCase {
  const char* what;
  std::function<void(DeclarationErrors&)> action;
  std::wstring error;
};

TEST(EnvironmentErrors, DeclarationMatrix) {
  using T = DeclarationErrors;
  const std::vector<ErrorCase> cases = {
      {"twice in one block",
       [](T& t) {
         t.OpenFile();
         t.Env().OpenScope(L"f");
         t.Var(L"x", SC_AUTO, Int());
         t.Var(L"x", SC_AUTO, Char());
       },
       L"E008 name declared twice: 'x'"},
      {"public in two files",
       [](T& t) {
         t.OpenFile();
         t.Var(L"x", SC_PUBLIC, Int());
         t.CloseFile();
         t.OpenFile();
         // The first x was moved to "$public" by CloseFile, so the clash is found there and not in
         // the new file's own scope.
         t.Var(L"x", SC_PUBLIC, Int());
       },
       L"E008 name declared twice: 'x'"},
      {"two static locals in one block",
       [](T& t) {
         t.OpenFile();
         t.Env().OpenScope(L"f");
         t.Var(L"n", SC_STATIC, Int());
         t.Var(L"n", SC_STATIC, Int());
       },
       L"E008 name declared twice: 'n'"},
      {"typedef of a name public in another file",
       [](T& t) {
         t.OpenFile();
         t.Var(L"T", SC_PUBLIC, Int());
         t.CloseFile();
         t.OpenFile();
         t.Env().Declare(L"T", OK_TYPE, SC_TYPEDEF, -1, Int());
       },
       L"E008 name declared twice: 'T'"},
      {"enumeration constant of a name already visible",
       [](T& t) {
         t.OpenFile();
         t.Env().Declare(L"RED", OK_CONSTANT, SC_NONE, 0, Int());
         t.Env().OpenScope(L"tag$s", true);
         t.Env().OpenScope(L"tag$e", true);
         // The constant is two member lists deep, yet the RED at file level still counts as a
         // clash.
         t.Env().Declare(L"RED", OK_CONSTANT, SC_NONE, 0, Int());
       },
       L"E008 name declared twice: 'RED'"},
      {"tag of a member list moving out onto the same tag",
       [](T& t) {
         t.OpenFile();
         t.Env().DefineTag(L"tag$e", SC_AUTO, MakeRecord(TK_ENUM));
         t.Env().OpenScope(L"tag$s", true);
         t.Env().DefineTag(L"tag$e", SC_AUTO, MakeRecord(TK_ENUM));
         // Closing the member list moves its tag out to the file scope, where the same tag already
         // stands.
         t.Env().CloseScope(true);
       },
       L"E008 name declared twice: 'tag$e'"},
      {"extern of a static",
       [](T& t) {
         t.OpenFile();
         t.Var(L"x", SC_STATIC, Int());
         t.Var(L"x", SC_EXTERN, Int());
       },
       L"E021 illegal 'extern' declaration"},
      {"extern of another type in a block",
       [](T& t) {
         t.OpenFile();
         t.Var(L"x", SC_PUBLIC, Int());
         t.Env().OpenScope(L"f");
         // A block-level extern is matched against the object at file level; the type declared
         // first is reported as the expected one.
         t.Var(L"x", SC_EXTERN, Long());
       },
       L"E060 type mismatch, expected 'int', found 'long'"},
      {"extern of another kind",
       [](T& t) {
         t.OpenFile();
         t.Env().Declare(L"T", OK_TYPE, SC_TYPEDEF, -1, Int());
         // The kinds differ, a type name against a variable, but the message still compares the
         // two types.
         t.Var(L"T", SC_EXTERN, MakePointer(Char()));
       },
       L"E060 type mismatch, expected 'int', found 'char *'"},
      {"definition of another type after extern",
       [](T& t) {
         t.OpenFile();
         t.Var(L"x", SC_EXTERN, Int());
         t.Var(L"x", SC_PUBLIC, Long());
       },
       L"E060 type mismatch, expected 'int', found 'long'"},
      {"tag name held by a variable",
       [](T& t) {
         t.OpenFile();
         t.Var(L"tag$p", SC_AUTO, Int());
         TypeRef record = MakeRecord(TK_STRUCT);
         // The record gets its tag name here so that the message can show it. The "tag$" prefix is
         // left out and the space after the name is part of the text.
         record->name = L"tag$p";
         t.Env().DefineTag(L"tag$p", SC_AUTO, record);
       },
       L"E060 type mismatch, expected 'int', found 'struct p '"},
      {"variable then function",
       [](T& t) {
         t.OpenFile();
         t.Var(L"v", SC_PUBLIC, Int());
         t.OpenFunction(L"v", Fn(Int(), {Int()}));
       },
       L"E050 symbol already defined: 'v'"},
      {"definition with more parameters",
       [](T& t) {
         t.OpenFile();
         t.OpenFunction(L"f", Fn(Int(), {Int()}));
         // Closes the first function's own scope, so that the second definition is again made from
         // file level.
         t.Env().CloseScope();
         t.OpenFunction(L"f", Fn(Int(), {Int(), Int()}));
       },
       L"E056 too many arguments"},
      {"definition with fewer parameters",
       [](T& t) {
         t.OpenFile();
         t.OpenFunction(L"f", Fn(Int(), {Int(), Int()}));
         t.Env().CloseScope();
         t.OpenFunction(L"f", Fn(Int(), {Int()}));
       },
       L"E055 too few arguments"},
      {"definition with another return type",
       [](T& t) {
         t.OpenFile();
         t.OpenFunction(L"f", Fn(Char(), {Int()}));
         t.Env().CloseScope();
         t.OpenFunction(L"f", Fn(Int(), {Int()}));
       },
       L"E058 type mismatch in return value, expected 'char', found 'int'"},
      {"definition with another parameter type",
       [](T& t) {
         t.OpenFile();
         t.OpenFunction(L"f", Fn(Int(), {Int()}));
         t.Env().CloseScope();
         t.OpenFunction(L"f", Fn(Int(), {MakePointer(Char())}));
       },
       L"E006 function arguments mismatch, expected 'int', found 'char *'"},
      {"label used and never defined",
       [](T& t) {
         t.OpenFile();
         t.OpenFunction(L"f", Fn(Int(), {MakeVoid()}));
         t.Env().OpenScope(t.Env().BlockScopeName());
         // Used inside a block but kept in the function's scope, so it is the second CloseScope
         // below that reports it, without the "$" in its name.
         t.Env().Label(L"$done");
         t.Env().CloseScope();
         t.Env().CloseScope();
       },
       L"E052 label not defined: 'done'"},
  };
  for (const ErrorCase& c : cases) {
    DeclarationErrors t;
    // googletest does not run this object, so SetUp is called by hand; a new object per row keeps
    // one scenario's declarations out of the next.
    t.SetUp();
    EXPECT_EQ(Narrow(T::ErrorOf([&] { c.action(t); })), Narrow(c.error)) << c.what;
  }
}

// With no reportError hook set, the environment prints the diagnostic itself and throws an
// ErrorException. There is no parser to give a position, so the line says 0:0.
TEST_F(EnvironmentTest, ErrorsWithoutAParserArePrintedAndThrown) {
  Environment bare;
  bare.OpenScope(L"$public");
  bare.OpenScope(L"$globals");
  bare.Declare(L"x", OK_VARIABLE, SC_AUTO, -1, Int());
  testing::internal::CaptureStderr();
  EXPECT_THROW(bare.Declare(L"x", OK_VARIABLE, SC_AUTO, -1, Int()), ErrorException);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\"\":0:0: error E008 -- name declared twice: 'x'\n");
}

TEST_F(EnvironmentTest, LookupsReturnThePlaceholder) {
  OpenFile();
  ObjectRef missing = env.Find(L"nowhere", true);
  ASSERT_TRUE(missing);
  // One shared object stands for every failed lookup, so callers can compare by identity and need
  // no null check.
  EXPECT_EQ(missing, env.undefObject);
  EXPECT_EQ(missing->name, L"$undef");
  EXPECT_EQ(missing->kind, OK_UNDEF);
  EXPECT_TRUE(env.IsUndef(env.FindInTopScope(L"nowhere")));

  env.publicScope->objects.push_back(MakeRef<Object>());
  env.publicScope->objects.back()->name = L"pub";
  // The second argument decides whether the search goes on into "$public".
  EXPECT_TRUE(env.IsUndef(env.Find(L"pub", false)));
  EXPECT_FALSE(env.IsUndef(env.Find(L"pub", true)));

  // An inner block hides an outer name.
  ObjectRef outer = Var(L"x", SC_PUBLIC, Int());
  env.OpenScope(L"f");
  ObjectRef inner = Var(L"x", SC_AUTO, Char());
  EXPECT_EQ(env.Find(L"x", false), inner);
  env.CloseScope();
  EXPECT_EQ(env.Find(L"x", false), outer);
}

TEST_F(EnvironmentTest, ExternInABlockIsTheFileLevelObject) {
  OpenFile();
  ObjectRef x = Var(L"x", SC_PUBLIC, Int());
  env.OpenScope(L"f");
  env.OpenScope(env.BlockScopeName());
  // No new object is made: the block lists the one from file level, so both names lead to the same
  // storage.
  EXPECT_EQ(Var(L"x", SC_EXTERN, Int()), x);
  EXPECT_EQ(Listings(env.topScope, x), 1u);
}

TEST_F(EnvironmentTest, ExternThenDefinitionInALaterFileTakesTheObjectOver) {
  OpenFile();
  Var(L"pad", SC_STATIC, Long());
  ObjectRef declared = Var(L"x", SC_EXTERN, Int());
  // An extern takes no room and has no address until a definition turns up.
  EXPECT_EQ(declared->address, -1);
  EXPECT_EQ(declared->level, 0);
  CloseFile();
  EXPECT_EQ(Listings(env.publicScope, declared), 1u);
  // Forgets the first file's assignments, so the entries checked below belong to the second file
  // alone.
  assigned.clear();

  OpenFile();
  Var(L"y", SC_PUBLIC, Char());
  ObjectRef defined = Var(L"x", SC_PUBLIC, Int());
  EXPECT_EQ(defined, declared);
  EXPECT_EQ(defined->storage, SC_PUBLIC);
  // pad takes bytes 0 to 3 in the first file and y takes 4, so x lands at 5.
  EXPECT_EQ(defined->address, 5);
  // The address went through the parser, which patches earlier references.
  ASSERT_EQ(assigned.size(), 2u);
  EXPECT_EQ(assigned[1], std::make_pair(declared.get(), 5));
  CloseFile();
  // CloseFile finds the object already in "$public" and does not add it a second time.
  EXPECT_EQ(Listings(env.publicScope, declared), 1u);
}

TEST_F(EnvironmentTest, StaticLocalsOfTwoFunctionsDoNotClash) {
  OpenFile();
  OpenFunction(L"f", Fn(Int(), {MakeVoid()}));
  ObjectRef first = Var(L"n", SC_STATIC, Int());
  Var(L"i", SC_AUTO, Int());
  env.CloseScope();
  OpenFunction(L"g", Fn(Int(), {MakeVoid()}));
  ObjectRef second = Var(L"n", SC_STATIC, Int());
  Var(L"i", SC_AUTO, Int());
  EXPECT_NE(first, second);
  // A static local has level 0, the level of file data, although it was declared inside a
  // function.
  EXPECT_EQ(second->level, 0);
}

// Runs seven declarations in one environment and checks that the parameter scope is on top again
// afterwards, also when an error was thrown midway. The order of the rows matters: the later ones
// clash with the f and s that the earlier ones declared.
TEST_F(EnvironmentTest, FunctionDeclarationRestoresTheParameterScopeOnEveryPath) {
  OpenFile();
  Var(L"v", SC_PUBLIC, Int());
  struct Case {
    const char* what;
    std::wstring name;
    int storage;
    TypeRef type;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"new function", L"f", SC_PUBLIC, Fn(Int(), {Int()}), false},
      {"matching redeclaration", L"f", SC_PUBLIC, Fn(Int(), {Int()}), false},
      {"static", L"s", SC_STATIC, Fn(Int(), {Int()}), false},
      {"not a function", L"v", SC_PUBLIC, Fn(Int(), {Int()}), true},
      {"return mismatch", L"f", SC_PUBLIC, Fn(Char(), {Int()}), true},
      {"parameter mismatch", L"f", SC_PUBLIC, Fn(Int(), {MakeVoid()}), true},
      {"static twice", L"s", SC_STATIC, Fn(Int(), {Int()}), true},
  };
  for (const Case& c : cases) {
    env.OpenScope(c.name);
    ScopeRef params = env.topScope;
    std::wstring error = ErrorOf([&] { env.DeclareFunction(c.name, c.storage, c.type); });
    EXPECT_EQ(error.empty(), !c.fails) << c.what << ": " << Narrow(error);
    EXPECT_EQ(env.topScope, params) << c.what;
    EXPECT_EQ(env.depth, 1) << c.what;
    env.CloseScope();
  }
  ObjectRef f = env.FindInTopScope(L"f");
  EXPECT_EQ(f->kind, OK_FUNCTION);
  EXPECT_EQ(f->address, -1);
  // Every later declaration that meets it lists it again, failed ones too.
  EXPECT_EQ(Listings(env.globalsScope, f), 4u);
}

TEST_F(EnvironmentTest, Labels) {
  OpenFile();
  OpenFunction(L"main", Fn(Int(), {MakeVoid()}));
  env.OpenScope(env.BlockScopeName());
  ObjectRef used = env.Label(L"$again");
  EXPECT_EQ(used->kind, OK_LABEL);
  // Level 1 is the function's own scope, although the label was first met one block deeper.
  EXPECT_EQ(used->level, 1);
  EXPECT_EQ(used->address, -1);
  EXPECT_EQ(env.Label(L"$again"), used);
  EXPECT_EQ(Listings(env.functionScope, used), 1u);
  EXPECT_TRUE(env.IsUndef(env.FindInTopScope(L"$again")));  // labels live in the function scope
  // An address other than -1 marks the label as defined, so closing the function's scope raises no
  // E052.
  used->address = 12;
  env.Label(L"$unused")->address = 20;  // defined, never used: no error
  env.CloseScope();
  EXPECT_EQ(ErrorOf([&] { env.CloseScope(); }), L"");
}

TEST_F(EnvironmentTest, TagsAndConstantsOfAMemberListMoveOut) {
  OpenFile();
  env.OpenScope(L"f");
  TypeRef outer = MakeRecord(TK_STRUCT);
  outer->name = L"tag$s";
  ObjectRef s = env.DefineTag(L"tag$s", SC_AUTO, outer);
  EXPECT_EQ(s->kind, OK_TYPE);
  EXPECT_EQ(env.DefineTag(L"tag$s", SC_AUTO, MakeRecord(TK_STRUCT)), s);  // type not compared

  env.OpenScope(L"tag$s", true);
  TypeRef color = MakeRecord(TK_ENUM);
  color->name = L"tag$color";
  env.OpenScope(L"tag$color", true);
  env.Declare(L"RED", OK_CONSTANT, SC_NONE, 0, color);
  // RED moves out one scope per close: from the enumeration's list to the struct's here, and from
  // there to the function's scope when the struct's list closes.
  env.CloseScope(true);
  ObjectRef tag = env.DefineTag(L"tag$color", SC_AUTO, color);
  Var(L"member", SC_AUTO, color);
  // A reference inside the member list finds the outer tag.
  EXPECT_EQ(env.ReferenceTag(L"tag$s", SC_AUTO, MakeRecord(TK_STRUCT)), s);
  env.CloseScope(true);

  EXPECT_EQ(env.FindInTopScope(L"tag$color"), tag);
  EXPECT_EQ(env.FindInTopScope(L"RED")->kind, OK_CONSTANT);
  // Tags and constants leave a closing member list; members stay behind.
  EXPECT_TRUE(env.IsUndef(env.FindInTopScope(L"member")));

  // A tag seen first in a reference is declared in the innermost scope.
  env.OpenScope(env.BlockScopeName());
  ObjectRef fresh = env.ReferenceTag(L"tag$later", SC_AUTO, MakeRecord(TK_STRUCT));
  EXPECT_EQ(env.FindInTopScope(L"tag$later"), fresh);
}

// Equal texts share one object. It starts without an address, and its array type has no length:
// the size is 0 although an element has size 1.
TEST_F(EnvironmentTest, StringLiteralsArePooled) {
  ObjectRef a = env.StringObject(L"hello");
  EXPECT_EQ(env.StringObject(L"hello"), a);
  EXPECT_NE(env.StringObject(L"hellp"), a);
  EXPECT_EQ(env.stringsScope->objects.size(), 2u);
  EXPECT_EQ(a->kind, OK_VARIABLE);
  EXPECT_EQ(a->level, 0);
  EXPECT_EQ(a->storage, SC_NONE);
  EXPECT_EQ(a->address, -1);
  EXPECT_EQ(TypeText(a->type), L"const char []");
  EXPECT_EQ(a->type->base->size, 1);
  EXPECT_EQ(a->type->size, 0);
}

// The number of a block scope runs on from function to function, so the names stay distinct:
// main$1 is followed by f$2. Unnamed tags have a counter of their own, which starts at ?1.
TEST_F(EnvironmentTest, MadeNamesKeepCounting) {
  OpenFile();
  env.OpenScope(L"main");
  EXPECT_EQ(env.BlockScopeName(), L"main$1");
  env.CloseScope();
  env.OpenScope(L"f");
  EXPECT_EQ(env.BlockScopeName(), L"f$2");
  EXPECT_EQ(env.AnonymousName(), L"?1");
  EXPECT_EQ(env.AnonymousName(), L"?2");
}

// An extern declared in a block and again at file level ends up listed in
// "$public" once, and closing "$public" itself keeps one listing.
TEST_F(EnvironmentTest, ExternsAreListedInPublicOnce) {
  OpenFile();
  ObjectRef x = Var(L"x", SC_EXTERN, Int());
  env.OpenScope(L"f");
  EXPECT_EQ(Var(L"x", SC_EXTERN, Int()), x);
  env.CloseScope();
  // x is in "$public" before the file ends, so CloseFile must recognise it and leave the list as
  // it is.
  EXPECT_EQ(Listings(env.publicScope, x), 1u);
  CloseFile();
  EXPECT_EQ(Listings(env.publicScope, x), 1u);

  ObjectRef y = MakeRef<Object>();
  y->name = L"y";
  y->storage = SC_EXTERN;
  // Held here so that the scope's list can still be read after the scope is closed.
  ScopeRef pub = env.publicScope;
  // Puts repeats of both objects in mixed order. Closing the scope must keep one listing of each,
  // and y must stay in front because its first listing is there.
  pub->objects.insert(pub->objects.begin(), {y, x, y, x, y});
  env.CloseScope();
  EXPECT_EQ(env.depth, -2);
  EXPECT_EQ(Listings(pub, x), 1u);
  EXPECT_EQ(Listings(pub, y), 1u);
  EXPECT_EQ(pub->objects.front(), y);
}

TEST_F(EnvironmentTest, AFailedFileLeavesTheStateBetweenFiles) {
  OpenFile();
  Var(L"g", SC_PUBLIC, Int());
  CloseFile();
  OpenFile();
  OpenFunction(L"broken", Fn(Int(), {MakeVoid()}));
  env.OpenScope(env.BlockScopeName());
  Var(L"x", SC_AUTO, Int());
  EXPECT_NE(ErrorOf([&] { Var(L"x", SC_AUTO, Int()); }), L"");

  // Called with a function and a block still open; it goes straight back to "$public", where the
  // depth is -1.
  env.AbandonFile();
  EXPECT_EQ(env.depth, -1);
  EXPECT_EQ(env.topScope, env.publicScope);

  OpenFile();
  EXPECT_EQ(env.depth, 0);
  // g took bytes 0 and 1 in the first file, and the abandoned file declared no file-level
  // variable, so the next free offset is 2.
  EXPECT_EQ(Var(L"h", SC_PUBLIC, Int())->address, 2);
  OpenFunction(L"ok", Fn(Int(), {MakeVoid()}));
  EXPECT_EQ(env.depth, 1);
  EXPECT_EQ(Var(L"x", SC_AUTO, Int())->level, 1);
}

// A scope's lookups follow its list however the list changes between them:
// appended to (through the scope or directly), grown past the length that
// switches the index to a hash table, replaced, cut back to a short list.
TEST(ScopeNames, LookupsFollowTheList) {
  auto named = [](const std::wstring& name) {
    ObjectRef object = MakeRef<Object>();
    object->name = name;
    return object;
  };
  auto found = [](const Scope& scope, const std::wstring& name) {
    // Lookup returns a pointer to a listing, or null when the name is absent. Copying the
    // reference at once matters, since a later change of the list could leave the pointer
    // dangling.
    const ObjectRef* listing = scope.Lookup(NameKey(name));
    return listing ? *listing : ObjectRef();
  };
  Scope scope(L"s");
  std::vector<ObjectRef> firsts;
  for (int i = 0; i < 40; ++i) {
    ObjectRef object = named(L"n" + std::to_wstring(i));
    // Takes turns between the two ways to grow the list, so the index must also notice entries
    // that never passed through Append.
    if (i % 2)
      scope.Append(object);
    else
      scope.objects.push_back(object);
    scope.Append(named(L"n" + std::to_wstring(i / 2)));  // a later listing of an earlier name
    firsts.push_back(object);
    // Looks up every name so far after each round. The first listing must win: at i = 5 a second
    // "n2" is appended, yet "n2" still gives firsts[2].
    for (int j = 0; j <= i; ++j) ASSERT_EQ(found(scope, L"n" + std::to_wstring(j)), firsts[j]) << i;
    EXPECT_FALSE(found(scope, L"n" + std::to_wstring(i + 1)));
  }
  EXPECT_TRUE(scope.Lists(firsts[39]));
  // Lists goes by the object and not by its name: a new object called "n1" is not listed, though
  // that name is.
  EXPECT_FALSE(scope.Lists(named(L"n1")));

  // A list replaced by a shorter one with other objects of the same names.
  std::vector<ObjectRef> others = {named(L"n3"), named(L"n1"), named(L"n3")};
  // Cuts 80 entries down to 3, so an index built for the long list must be dropped along with its
  // old objects.
  scope.objects = others;
  EXPECT_EQ(found(scope, L"n3"), others[0]);
  EXPECT_EQ(found(scope, L"n1"), others[1]);
  EXPECT_FALSE(found(scope, L"n0"));
  EXPECT_FALSE(scope.Lists(firsts[3]));

  // Replaced by a list of the same length: a short list's index notices too.
  std::vector<ObjectRef> again = {named(L"a"), named(L"b"), named(L"c")};
  // Three entries replace three, so the length alone does not show that the list has changed.
  scope.objects = again;
  EXPECT_FALSE(found(scope, L"n3"));
  EXPECT_EQ(found(scope, L"b"), again[1]);

  // Repeats removed: the first listing stays.
  scope.Append(again[1]);
  scope.Append(again[1]);
  // The two extra listings bring the list to 5 entries; removing the repeats takes it back to 3.
  scope.RemoveRepeats(again[1]);
  EXPECT_EQ(scope.objects.size(), 3u);
  EXPECT_EQ(found(scope, L"b"), again[1]);

  // A listing of the list's own entry, appended while the list moves to
  // larger storage; and one appended with its name's key.
  Scope full(L"full");
  for (const wchar_t* name : {L"p", L"q", L"r", L"s"}) full.Append(named(name));
  // Four entries fill the storage when a vector doubles its room from 1 to 2 to 4. The assertion
  // makes sure that the next Append really has to move the list.
  ASSERT_EQ(full.objects.size(), full.objects.capacity());
  // A lookup before the append, so that an index already exists when the storage moves.
  EXPECT_TRUE(found(full, L"s"));
  // The argument refers to an element of the very list that grows, so Append must not read it
  // through that reference after the old storage is gone.
  full.Append(full.objects[1]);
  ObjectRef keyed = named(L"t");
  full.Append(keyed, NameKey(keyed->name));
  EXPECT_EQ(found(full, L"q"), full.objects[1]);
  EXPECT_EQ(found(full, L"t"), keyed);
  EXPECT_EQ(full.objects.size(), 6u);
}

}  // namespace
}  // namespace Keelo
