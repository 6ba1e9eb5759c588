// The symbol table of a compilation: the chain of open scopes, data offsets,
// and the rules for looking names up and declaring them.
//
// One Environment lives across every source file of a build: "$public" (depth
// -1) holds the program's public and extern objects, each file is compiled in
// a "$globals" scope of its own (depth 0), functions at depth 1 and blocks and
// member lists deeper. "$strings" holds one object per distinct string
// literal and is never on the chain of open scopes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/error_manager.h"
#include "compiler/message_numbers.h"
#include "compiler/object.h"
#include "compiler/safeptr.h"
#include "compiler/scope.h"
#include "compiler/type.h"

namespace Keelo {

class Parser;

class Environment {
 public:
  int depth = -2;
  StrongRef<Object> undefObject;
  StrongRef<Scope> topScope;
  StrongRef<Scope> globalsScope;
  StrongRef<Scope> publicScope;
  StrongRef<Scope> stringsScope;
  StrongRef<Scope> functionScope;
  Parser* parser = nullptr;
  int blockCounter = 0;
  int anonymousCounter = 0;

  // What the symbol table needs from the compilation state. The Parser sets
  // both when it makes the Environment:
  //  - reportError(number, values): Parser::Error, the error of that number at
  //    the current token; it throws.
  //  - setAddress(object, address): Parser::SetAddr, which also patches the
  //    references already recorded to the object.
  // Until they are set, an error is printed without a position and thrown,
  // and an address is stored directly.
  std::function<void(ErrorNumber number, const MessageArgs& values)> reportError;
  std::function<void(const StrongRef<Object>& object, int address)> setAddress;

  explicit Environment(Parser* parser = nullptr);
  ~Environment();

  void OpenScope(std::wstring name, bool memberList = false);
  void CloseScope(bool memberList = false);

  // Returns the compilation to the state between files after a file failed:
  // every scope inside "$public" is dropped (without the work of closing it)
  // and "$public" is innermost again at depth -1.
  void AbandonFile();

  // ---- lookups: each returns undefObject when nothing is found ----
  // Names are views: a lookup by a token's text copies nothing. The result
  // is the scope's own listing, so a lookup changes no reference count; it
  // stays valid until that scope's list changes (a declaration in it), so
  // copy it to keep the object beyond that.
  const StrongRef<Object>& FindInScope(const StrongRef<Scope>& scope, std::wstring_view name) const;
  const StrongRef<Object>& FindInTopScope(std::wstring_view name) const;
  const StrongRef<Object>& Find(std::wstring_view name, bool includePublic) const;
  bool IsUndef(const StrongRef<Object>& object) const { return object == undefObject; }

  // ---- declarations ----
  StrongRef<Object> Declare(const std::wstring& name, int kind, int storage, int address,
                            const StrongRef<Type>& type);
  StrongRef<Object> DeclareInGlobals(const std::wstring& name, int kind,
                                     const StrongRef<Type>& type);
  StrongRef<Object> DeclareFunction(const std::wstring& name, int storage,
                                    const StrongRef<Type>& type);
  StrongRef<Object> Label(const std::wstring& name);
  StrongRef<Object> DefineTag(const std::wstring& name, int storage, const StrongRef<Type>& type);
  StrongRef<Object> ReferenceTag(const std::wstring& name, int storage,
                                 const StrongRef<Type>& type);
  StrongRef<Object> StringObject(const std::wstring& text);

  // ---- names the symbol table makes ----
  std::wstring BlockScopeName();
  std::wstring AnonymousName();

  // Adds the object's type size to the globals' next free data offset.
  void Reserve(const WeakRef<Object>& object);

 private:
  [[noreturn]] void RaiseError(ErrorNumber number, const MessageArgs& values);
  void AssignAddress(const StrongRef<Object>& object, int address);
  const StrongRef<Object>& FindKeyInScope(const StrongRef<Scope>& scope, const NameKey& key) const;
  const StrongRef<Object>& FindKey(const NameKey& key, bool includePublic) const;
  const StrongRef<Object>& EarlierDeclaration(const NameKey& key, int storage) const;
  void PlaceObject(const StrongRef<Object>& object, int kind, int address);
  StrongRef<Object> DeclareTag(const std::wstring& name, int storage, const StrongRef<Type>& type,
                               const StrongRef<Object>& found);
  void SettleClosedObjects(const std::vector<StrongRef<Object>>& objects, bool memberList);
  void MoveOutOfMemberList(const StrongRef<Object>& object);
  void PublishExtern(const StrongRef<Object>& object);
  void MatchFunction(const StrongRef<Object>& earlier, const StrongRef<Type>& type);
};

}  // namespace Keelo
