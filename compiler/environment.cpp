#include "compiler/environment.h"

#include <algorithm>

#include "compiler/wide_string.h"

namespace Keelo {

namespace {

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

// Takes the innermost scope off the top and holds it; puts it back on top
// when it goes, whichever way the enclosing operation ends.
class TopScopeRestorer {
 public:
  explicit TopScopeRestorer(Environment& env) : env_(env), held_(std::move(env.topScope)) {}
  ~TopScopeRestorer() { env_.topScope = std::move(held_); }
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

void Environment::RaiseError(ErrorNumber number, const MessageArgs& values) {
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

void Environment::OpenScope(std::wstring name, bool memberList) {
  StrongRef<Scope> scope = MakeRef<Scope>(std::move(name));
  ++depth;
  if (depth != -1 && depth != 1 && !memberList && topScope) {
    scope->dataSize = topScope->dataSize;
    scope->highWater = topScope->dataSize;
  }
  if (depth == 0) globalsScope = scope;
  if (depth == -1) publicScope = scope;
  if (depth == 1) functionScope = scope;
  // The new scope takes over the pointer to its parent, then becomes the
  // innermost scope.
  scope->parent = std::move(topScope);
  topScope = std::move(scope);
}

void Environment::CloseScope(bool memberList) {
  CHECK(topScope);
  StrongRef<Scope> closing = std::move(topScope);  // alive until the end of the close
  int closedDepth = depth;
  // A scope that nothing else holds goes with this close: its pointer to
  // the parent moves over instead of being copied and released.
  if (closing.StrongCount() == 1)
    topScope = std::move(closing->parent);
  else
    topScope = closing->parent;
  closing->highWater = std::max(closing->highWater, closing->dataSize);
  if (closedDepth != -1 && closedDepth != 1 && !memberList && topScope) {
    if (closedDepth == 0)
      topScope->dataSize = closing->dataSize;
    else
      topScope->highWater = std::max(topScope->highWater, closing->highWater);
  }
  --depth;

  if (closing == publicScope) {
    // Work on a copy: publishing an extern changes the list of "$public",
    // which is the closed scope itself. No other scope's close changes the
    // closed scope's list.
    const std::vector<StrongRef<Object>> objects = closing->objects;
    SettleClosedObjects(objects, memberList);
  } else {
    SettleClosedObjects(closing->objects, memberList);
  }
}

// What closing a scope does to each of its objects, in order: tags and
// enumeration constants leave a member list, externs are listed in
// "$public", and a function's labels must have been defined.
void Environment::SettleClosedObjects(const std::vector<StrongRef<Object>>& objects,
                                      bool memberList) {
  for (const StrongRef<Object>& object : objects) {
    bool movesOut = memberList && (object->kind == OK_CONSTANT ||
                                   (object->kind == OK_TYPE && StartsWith(object->name, L"tag$")));
    if (movesOut) {
      MoveOutOfMemberList(object);
    } else if (object->storage == SC_EXTERN) {
      PublishExtern(object);
    } else if (depth == 0 && object->kind == OK_LABEL && object->address < 0) {
      RaiseError(kErrLabelNotDefined,
                 {object->name.size() > 0 ? object->name.substr(1) : object->name});
    }
  }
}

// Tags and enumeration constants of a member list belong to the scope that
// encloses it.
void Environment::MoveOutOfMemberList(const StrongRef<Object>& object) {
  const NameKey key(object->name);
  if (!IsUndef(FindKeyInScope(topScope, key))) RaiseError(kErrDeclaredTwice, {object->name});
  if (topScope) topScope->Append(object, key);
}

// An extern object is listed in "$public" exactly once.
void Environment::PublishExtern(const StrongRef<Object>& object) {
  if (!publicScope) return;
  if (publicScope->Lists(object))
    publicScope->RemoveRepeats(object);
  else
    publicScope->Append(object);
}

void Environment::AbandonFile() {
  topScope = publicScope;
  depth = publicScope ? -1 : -2;
}

// ---- lookups ----

const StrongRef<Object>& Environment::FindInScope(const StrongRef<Scope>& scope,
                                                  std::wstring_view name) const {
  return FindKeyInScope(scope, NameKey(name));
}

// The lookups by a name already hashed: a declaration hashes its name once
// for its lookups and for the listing it adds.
const StrongRef<Object>& Environment::FindKeyInScope(const StrongRef<Scope>& scope,
                                                     const NameKey& key) const {
  if (scope)
    if (const StrongRef<Object>* found = scope->Lookup(key)) return *found;
  return undefObject;
}

const StrongRef<Object>& Environment::FindInTopScope(std::wstring_view name) const {
  return FindInScope(topScope, name);
}

const StrongRef<Object>& Environment::Find(std::wstring_view name, bool includePublic) const {
  return FindKey(NameKey(name), includePublic);
}

// Walks the chain by plain pointers: the scopes on it are held by topScope.
// The name is hashed once for the whole walk.
const StrongRef<Object>& Environment::FindKey(const NameKey& key, bool includePublic) const {
  for (const Scope* scope = topScope.get(); scope; scope = scope->parent.get()) {
    if (!includePublic && scope == publicScope.get()) break;
    if (const StrongRef<Object>* found = scope->Lookup(key)) return *found;
  }
  return undefObject;
}

// The object that a declaration of that storage meets, if any: static and
// automatic names in the innermost scope, extern names at file level or in
// "$public", the others anywhere.
const StrongRef<Object>& Environment::EarlierDeclaration(const NameKey& key, int storage) const {
  if (storage == SC_STATIC || storage == SC_AUTO) return FindKeyInScope(topScope, key);
  if (storage != SC_EXTERN) return FindKey(key, true);
  const StrongRef<Object>& inGlobals = FindKeyInScope(globalsScope, key);
  return IsUndef(inGlobals) ? FindKeyInScope(publicScope, key) : inGlobals;
}

// ---- declarations ----

StrongRef<Object> Environment::Declare(const std::wstring& name, int kind, int storage, int address,
                                       const StrongRef<Type>& type) {
  CHECK(topScope);
  const NameKey key(name);
  const StrongRef<Object>& earlier = EarlierDeclaration(key, storage);
  if (IsUndef(earlier)) {
    StrongRef<Object> object = MakeObject(name, kind, storage, type);
    bool isStatic = storage == SC_STATIC || storage == SC_PUBLIC || storage == SC_EXTERN;
    object->level = isStatic ? 0 : depth;
    topScope->Append(object, key);
    if (storage != SC_EXTERN) PlaceObject(object, kind, address);
    return object;
  }
  // A copy: the listing it came from may move when a list grows.
  StrongRef<Object> existing = earlier;
  if (storage == SC_EXTERN) {
    if (existing->kind != kind)
      RaiseError(kErrTypeMismatch, {TypeText(existing->type), TypeText(type)});
    if (existing->storage != SC_PUBLIC && existing->storage != SC_EXTERN)
      RaiseError(kErrIllegalExtern, {});
    if (!SameType(existing->type, type))
      RaiseError(kErrTypeMismatch, {TypeText(existing->type), TypeText(type)});
    topScope->Append(existing, key);
    return existing;
  }
  // Only the public definition of an object so far declared extern may meet
  // an earlier declaration; it takes that object over.
  if (!(storage == SC_PUBLIC && existing->storage == SC_EXTERN))
    RaiseError(kErrDeclaredTwice, {name});
  if (existing->kind != kind || !SameType(existing->type, type))
    RaiseError(kErrTypeMismatch, {TypeText(existing->type), TypeText(type)});
  existing->storage = SC_PUBLIC;
  PlaceObject(existing, kind, address);
  return existing;
}

// Gives a declared object its address: the one given, else a variable or
// parameter the next free offset of the innermost scope.
void Environment::PlaceObject(const StrongRef<Object>& object, int kind, int address) {
  if (address >= 0) {
    object->address = address;
  } else if (kind == OK_VARIABLE) {
    AssignAddress(object, topScope->dataSize);
    topScope->dataSize += SizeOf(object->type);
  } else if (kind == OK_PARAMETER) {
    AssignAddress(object, topScope->paramSize);
    topScope->paramSize += SizeOf(object->type);
  }
}

StrongRef<Object> Environment::DeclareInGlobals(const std::wstring& name, int kind,
                                                const StrongRef<Type>& type) {
  CHECK(globalsScope);
  const NameKey key(name);
  const StrongRef<Object>& existing = FindKeyInScope(globalsScope, key);
  if (!IsUndef(existing)) return existing;
  StrongRef<Object> object = MakeObject(name, kind, SC_NONE, type);
  object->level = 0;
  globalsScope->Append(object, key);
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
    const NameKey key(name);
    earlier = FindKey(key, true);
    if (IsUndef(earlier) || storage == SC_STATIC)
      return Declare(name, OK_FUNCTION, storage, -1, type);
    if (earlier->kind == OK_FUNCTION) topScope->Append(earlier, key);
  }
  if (earlier->kind != OK_FUNCTION) RaiseError(kErrAlreadyDefined, {name});
  MatchFunction(earlier, type);
  return earlier;
}

// A later declaration of a function must repeat its return type and
// parameter types.
void Environment::MatchFunction(const StrongRef<Object>& earlier, const StrongRef<Type>& type) {
  StrongRef<Type> earlierReturn = earlier->type ? earlier->type->returnType : StrongRef<Type>();
  StrongRef<Type> newReturn = type ? type->returnType : StrongRef<Type>();
  if (!SameType(earlierReturn, newReturn))
    RaiseError(kErrReturnMismatch, {TypeText(earlierReturn), TypeText(newReturn)});
  StrongRef<ParamNode> a = earlier->type ? earlier->type->params : StrongRef<ParamNode>();
  StrongRef<ParamNode> b = type ? type->params : StrongRef<ParamNode>();
  for (; a || b; a = a->next, b = b->next) {
    if (!b) RaiseError(kErrTooFewArguments, {});
    if (!a) RaiseError(kErrTooManyArguments, {});
    if (!SameType(a->type, b->type))
      RaiseError(kErrArgumentsMismatch, {TypeText(a->type), TypeText(b->type)});
  }
}

StrongRef<Object> Environment::Label(const std::wstring& name) {
  CHECK(functionScope);
  const NameKey key(name);
  const StrongRef<Object>& existing = FindKeyInScope(functionScope, key);
  if (!IsUndef(existing)) return existing;
  StrongRef<Object> label = MakeObject(name, OK_LABEL, SC_NONE, StrongRef<Type>());
  label->level = 1;
  functionScope->Append(label, key);
  return label;
}

StrongRef<Object> Environment::DeclareTag(const std::wstring& name, int storage,
                                          const StrongRef<Type>& type,
                                          const StrongRef<Object>& found) {
  if (IsUndef(found)) return Declare(name, OK_TYPE, storage, -1, type);
  if (found->kind != OK_TYPE) RaiseError(kErrTypeMismatch, {TypeText(found->type), TypeText(type)});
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
  const NameKey key(text);
  const StrongRef<Object>& existing = FindKeyInScope(stringsScope, key);
  if (!IsUndef(existing)) return existing;
  StrongRef<Type> element = MakeChar(true);
  element->isConst = true;
  StrongRef<Object> literal = MakeObject(text, OK_VARIABLE, SC_NONE, MakeArray(element));
  stringsScope->Append(literal, key);
  return literal;
}

// ---- names ----

std::wstring Environment::BlockScopeName() {
  ++blockCounter;
  const std::wstring number = IntToWString(blockCounter);
  std::wstring name;
  name.reserve((topScope ? topScope->name.size() : 0) + 1 + number.size());
  if (topScope) name += topScope->name;
  name += L'$';
  name += number;
  return name;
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
