#include "compiler/environment.h"

#include <algorithm>

#include "compiler/wide_string.h"

namespace Keelo {

namespace {

// Message numbers of the diagnostics raised here.
enum {
  kArgumentsMismatch = 6,   // E006
  kDeclaredTwice = 8,       // E008
  kIllegalExtern = 21,      // E021
  kAlreadyDefined = 50,     // E050
  kLabelNotDefined = 52,    // E052
  kTooFewArguments = 55,    // E055
  kTooManyArguments = 56,   // E056
  kReturnMismatch = 58,     // E058
  kTypeMismatch = 60,       // E060
};

int SizeOf(const StrongRef<Type>& type) { return type ? type->size : 0; }

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

StrongRef<Object> MakeObject(const std::wstring& name, int kind, int storage,
                             const StrongRef<Type>& type) {
  StrongRef<Object> object = MakeRef<Object>(type);
  object->name = name;
  object->kind = kind;
  object->storage = storage;
  return object;
}

// Puts the held scope back on top when it goes, whichever way the enclosing
// operation ends.
class TopScopeRestorer {
 public:
  explicit TopScopeRestorer(Environment& env) : env_(env), held_(env.topScope) {}
  ~TopScopeRestorer() { env_.topScope = held_; }
  const StrongRef<Scope>& held() const { return held_; }

 private:
  Environment& env_;
  StrongRef<Scope> held_;
};

}  // namespace

Environment::Environment(Parser* parser) : parser(parser) {
  undefObject = MakeObject(L"$undef", OK_UNDEF, SC_NONE, StrongRef<Type>());
  stringsScope = MakeRef<Scope>(L"$strings");
}

Environment::~Environment() {
  functionScope = nullptr;
  stringsScope = nullptr;
  publicScope = nullptr;
  globalsScope = nullptr;
  topScope = nullptr;
  undefObject = nullptr;
}

void Environment::RaiseError(int number, const MessageArgs& values) {
  if (reportError) reportError(number, values);
  // Without a compilation state to report through, the error goes out
  // without a position.
  WriteDiagnostic(ErrorLine(number, L"", 0, 0, FormatFields(ErrorManager::ErrMsg(number), values)));
  throw ErrorThrown;
}

void Environment::AssignAddress(const StrongRef<Object>& object, int address) {
  if (setAddress)
    setAddress(object, address);
  else
    object->address = address;
}

// ---- scopes ----

void Environment::OpenScope(const std::wstring& name, bool memberList) {
  StrongRef<Scope> scope = MakeRef<Scope>(name);
  ++depth;
  if (depth != -1 && depth != 1 && !memberList && topScope) {
    scope->dataSize = topScope->dataSize;
    scope->highWater = topScope->dataSize;
  }
  scope->parent = topScope;
  topScope = scope;
  if (depth == 0) globalsScope = scope;
  if (depth == -1) publicScope = scope;
  if (depth == 1) functionScope = scope;
}

void Environment::CloseScope(bool memberList) {
  CHECK(topScope);
  StrongRef<Scope> closing = topScope;  // alive until the end of the close
  int closedDepth = depth;
  topScope = closing->parent;
  closing->highWater = std::max(closing->highWater, closing->dataSize);
  if (closedDepth != -1 && closedDepth != 1 && !memberList && topScope) {
    if (closedDepth == 0)
      topScope->dataSize = closing->dataSize;
    else
      topScope->highWater = std::max(topScope->highWater, closing->highWater);
  }
  --depth;

  // Work on a copy: publishing an extern may change the list of "$public",
  // which is the closed scope itself when "$public" closes.
  const std::vector<StrongRef<Object>> objects = closing->objects;
  for (const StrongRef<Object>& object : objects) {
    bool movesOut = object->kind == OK_CONSTANT ||
                    (object->kind == OK_TYPE && StartsWith(object->name, L"tag$"));
    if (memberList && movesOut) {
      MoveOutOfMemberList(object);
    } else if (object->storage == SC_EXTERN) {
      PublishExtern(object);
    } else if (depth == 0 && object->kind == OK_LABEL && object->address < 0) {
      RaiseError(kLabelNotDefined, {object->name.size() > 0 ? object->name.substr(1) : object->name});
    }
  }
}

// Tags and enumeration constants of a member list belong to the scope that
// encloses it.
void Environment::MoveOutOfMemberList(const StrongRef<Object>& object) {
  if (!IsUndef(FindInTopScope(object->name))) RaiseError(kDeclaredTwice, {object->name});
  if (topScope) topScope->objects.push_back(object);
}

// An extern object is listed in "$public" exactly once.
void Environment::PublishExtern(const StrongRef<Object>& object) {
  if (!publicScope) return;
  if (publicScope->Lists(object))
    publicScope->RemoveRepeats(object);
  else
    publicScope->objects.push_back(object);
}

void Environment::AbandonFile() {
  topScope = publicScope;
  depth = publicScope ? -1 : -2;
}

// ---- lookups ----

StrongRef<Object> Environment::FindInScope(const StrongRef<Scope>& scope,
                                           std::wstring_view name) const {
  if (scope)
    if (StrongRef<Object> found = scope->FindByName(name)) return found;
  return undefObject;
}

StrongRef<Object> Environment::FindInTopScope(std::wstring_view name) const {
  return FindInScope(topScope, name);
}

// Walks the chain by plain pointers: the scopes on it are held by topScope.
StrongRef<Object> Environment::Find(std::wstring_view name, bool includePublic) const {
  for (const Scope* scope = topScope.get(); scope; scope = scope->parent.get()) {
    if (!includePublic && scope == publicScope.get()) break;
    if (StrongRef<Object> hit = scope->FindByName(name)) return hit;
  }
  return undefObject;
}

// ---- declarations ----

StrongRef<Object> Environment::Declare(const std::wstring& name, int kind, int storage,
                                       int address, const StrongRef<Type>& type) {
  CHECK(topScope);
  StrongRef<Object> existing;
  if (storage == SC_STATIC || storage == SC_AUTO) {
    existing = FindInTopScope(name);
  } else if (storage == SC_EXTERN) {
    existing = FindInScope(globalsScope, name);
    if (IsUndef(existing)) existing = FindInScope(publicScope, name);
  } else {
    existing = Find(name, true);
  }

  StrongRef<Object> object;
  if (IsUndef(existing)) {
    object = MakeObject(name, kind, storage, type);
    bool isStatic = storage == SC_STATIC || storage == SC_PUBLIC || storage == SC_EXTERN;
    object->level = isStatic ? 0 : depth;
    topScope->objects.push_back(object);
  } else if (storage == SC_EXTERN) {
    if (existing->kind != kind) RaiseError(kTypeMismatch, {TypeText(existing->type), TypeText(type)});
    if (existing->storage != SC_PUBLIC && existing->storage != SC_EXTERN) RaiseError(kIllegalExtern, {});
    if (!SameType(existing->type, type)) RaiseError(kTypeMismatch, {TypeText(existing->type), TypeText(type)});
    topScope->objects.push_back(existing);
    return existing;
  } else {
    // Only the public definition of an object so far declared extern may
    // meet an earlier declaration; it takes that object over.
    if (!(storage == SC_PUBLIC && existing->storage == SC_EXTERN)) RaiseError(kDeclaredTwice, {name});
    if (existing->kind != kind || !SameType(existing->type, type))
      RaiseError(kTypeMismatch, {TypeText(existing->type), TypeText(type)});
    existing->storage = SC_PUBLIC;
    object = existing;
  }

  if (storage == SC_EXTERN) return object;
  if (address >= 0) {
    object->address = address;
  } else if (kind == OK_VARIABLE) {
    AssignAddress(object, topScope->dataSize);
    topScope->dataSize += SizeOf(object->type);
  } else if (kind == OK_PARAMETER) {
    AssignAddress(object, topScope->paramSize);
    topScope->paramSize += SizeOf(object->type);
  }
  return object;
}

StrongRef<Object> Environment::DeclareInGlobals(const std::wstring& name, int kind,
                                                const StrongRef<Type>& type) {
  CHECK(globalsScope);
  StrongRef<Object> existing = FindInScope(globalsScope, name);
  if (!IsUndef(existing)) return existing;
  StrongRef<Object> object = MakeObject(name, kind, SC_NONE, type);
  object->level = 0;
  globalsScope->objects.push_back(object);
  if (kind == OK_VARIABLE) {
    object->address = globalsScope->dataSize;
    globalsScope->dataSize += SizeOf(object->type);
  } else if (kind == OK_PARAMETER) {
    object->address = globalsScope->paramSize;
    globalsScope->paramSize += SizeOf(object->type);
  }
  return object;
}

StrongRef<Object> Environment::DeclareFunction(const std::wstring& name, int storage,
                                               const StrongRef<Type>& type) {
  CHECK(topScope && topScope->parent);
  StrongRef<Object> earlier;
  {
    // The function belongs to the scope that encloses the one its parameters
    // are being declared in; the parameters' scope is back on top however
    // this block is left.
    TopScopeRestorer restorer(*this);
    topScope = restorer.held()->parent;
    earlier = Find(name, true);
    if (IsUndef(earlier) || storage == SC_STATIC) return Declare(name, OK_FUNCTION, storage, -1, type);
    if (earlier->kind == OK_FUNCTION) topScope->objects.push_back(earlier);
  }
  if (earlier->kind != OK_FUNCTION) RaiseError(kAlreadyDefined, {name});
  MatchFunction(earlier, type);
  return earlier;
}

// A later declaration of a function must repeat its return type and
// parameter types.
void Environment::MatchFunction(const StrongRef<Object>& earlier, const StrongRef<Type>& type) {
  StrongRef<Type> earlierReturn = earlier->type ? earlier->type->returnType : StrongRef<Type>();
  StrongRef<Type> newReturn = type ? type->returnType : StrongRef<Type>();
  if (!SameType(earlierReturn, newReturn))
    RaiseError(kReturnMismatch, {TypeText(earlierReturn), TypeText(newReturn)});
  StrongRef<ParamNode> a = earlier->type ? earlier->type->params : StrongRef<ParamNode>();
  StrongRef<ParamNode> b = type ? type->params : StrongRef<ParamNode>();
  for (; a || b; a = a->next, b = b->next) {
    if (!b) RaiseError(kTooFewArguments, {});
    if (!a) RaiseError(kTooManyArguments, {});
    if (!SameType(a->type, b->type))
      RaiseError(kArgumentsMismatch, {TypeText(a->type), TypeText(b->type)});
  }
}

StrongRef<Object> Environment::Label(const std::wstring& name) {
  CHECK(functionScope);
  StrongRef<Object> existing = FindInScope(functionScope, name);
  if (!IsUndef(existing)) return existing;
  StrongRef<Object> label = MakeObject(name, OK_LABEL, SC_NONE, StrongRef<Type>());
  label->level = 1;
  functionScope->objects.push_back(label);
  return label;
}

StrongRef<Object> Environment::DeclareTag(const std::wstring& name, int storage,
                                          const StrongRef<Type>& type,
                                          const StrongRef<Object>& found) {
  if (IsUndef(found)) return Declare(name, OK_TYPE, storage, -1, type);
  if (found->kind != OK_TYPE) RaiseError(kTypeMismatch, {TypeText(found->type), TypeText(type)});
  return found;
}

StrongRef<Object> Environment::DefineTag(const std::wstring& name, int storage,
                                         const StrongRef<Type>& type) {
  return DeclareTag(name, storage, type, FindInTopScope(name));
}

StrongRef<Object> Environment::ReferenceTag(const std::wstring& name, int storage,
                                            const StrongRef<Type>& type) {
  return DeclareTag(name, storage, type, Find(name, false));
}

StrongRef<Object> Environment::StringObject(const std::wstring& text) {
  StrongRef<Object> existing = FindInScope(stringsScope, text);
  if (!IsUndef(existing)) return existing;
  StrongRef<Type> element = MakeChar(true);
  element->isConst = true;
  StrongRef<Object> literal = MakeObject(text, OK_VARIABLE, SC_NONE, MakeArray(element));
  stringsScope->objects.push_back(literal);
  return literal;
}

// ---- names ----

std::wstring Environment::BlockScopeName() {
  ++blockCounter;
  return (topScope ? topScope->name : std::wstring()) + L"$" + IntToWString(blockCounter);
}

std::wstring Environment::AnonymousName() {
  ++anonymousCounter;
  return L"?" + IntToWString(anonymousCounter);
}

void Environment::Reserve(const WeakRef<Object>& object) {
  CHECK(globalsScope);
  globalsScope->dataSize += SizeOf(object->type);
}

}  // namespace Keelo
