// Merge and link: the start-up code, the string pool, the stubs of library
// functions whose address is taken, the far symbols, and the program image
// with its debug lines.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <map>

#include "compiler/parser.h"
#include "compiler/vmisa/opcodes.h"

namespace Keelo {

namespace {

// The largest program image: code never reaches 0xFFF0 to 0xFFFF.
constexpr int kMaxImage = 65520;
// The largest global data area the image's LIFTN count can reserve.
constexpr int kMaxGlobalData = 0xFFFF;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The decimal number in at most five characters after a prefix.
int StubNumber(const std::wstring& name, size_t prefixLength) {
  int k = 0;
  for (size_t i = prefixLength; i < name.size() && i < prefixLength + 5; ++i) {
    if (name[i] < L'0' || name[i] > L'9') break;
    k = k * 10 + (name[i] - L'0');
  }
  return k;
}

}  // namespace

// The return frame that ends the run, then the jump to __crtStartup. The jump
// waits for __crtStartup's address as a plain reference, not a relocation: a
// displacement does not change when the whole code moves.
void Parser::InitStartupCode() {
  StrongRef<Type> type = MakeFunction(MakeVoid(), MakeParam(MakeVoid()));
  StrongRef<Object> startup =
      environment->Declare(L"__crtStartup", OK_FUNCTION, SC_EXTERN, -1, type);
  startup->used = true;
  codeGen->EmitOp16(vm::CONST, 0xFFFF);
  codeGen->EmitOp16(vm::CONST, 0);
  int jump = codeGen->length;
  codeGen->EmitOp16(vm::JMP, -(jump + 3));
  codeGen->AddReference(jump + 1, startup);
}

void Parser::BuildMerge(std::vector<WeakRef<Object>>& farSymbols) {
  Environment* env = environment.get();
  CHECK(("program must end at public scope", env->topScope == env->publicScope));
  Scope& pub = *env->publicScope;
  Scope& strings = *env->stringsScope;

  // The string pool: each literal is copied into global data at start-up.
  std::vector<StrongRef<Object>> literals = strings.objects;
  std::vector<int> addresses;
  for (const StrongRef<Object>& s : literals) {
    int n = static_cast<int>(s->name.size()) + 1;
    int a = pub.dataSize;
    pub.dataSize += n;
    strings.dataSize += n;
    initGen->EmitOp16(vm::GADDR, a);
    initGen->EmitOp16(vm::INIT, n);
    for (wchar_t c : s->name) initGen->EmitByte(c & 0xFF);
    initGen->EmitByte(0);
    addresses.push_back(a);
  }
  SetAddrs(literals, addresses);

  std::vector<StrongRef<Object>> objects = pub.objects;
  for (const StrongRef<Object>& o : objects) {
    if (o->storage != SC_EXTERN) continue;
    if (o->kind == OK_FUNCTION && StartsWith(o->name, L"native$")) {
      SetAddr(o, codeGen->length);
      o->storage = SC_PUBLIC;
      codeGen->EmitOp16(vm::SYSCALL, StubNumber(o->name, 7));
      codeGen->EmitByte(vm::RET);
    } else if (o->kind == OK_FUNCTION && StartsWith(o->name, L"builtin$")) {
      SetAddr(o, codeGen->length);
      o->storage = SC_PUBLIC;
      int p = o->type ? ParamsSize(o->type->params) : 0;
      if (p != 0) {
        codeGen->EmitOp16(vm::PADDR, 0);
        EmitSized(*codeGen, vm::SizedOp::Load, p);
      }
      codeGen->EmitOp8(vm::SYSOP, StubNumber(o->name, 8));
      codeGen->EmitByte(vm::VALUE);
      codeGen->EmitByte(vm::RET);
    } else if (o->kind == OK_VARIABLE && o->type && o->type->isFar) {
      farSymbols.push_back(o);
    }
  }
}

void Parser::BuildLink() {
  Scope& pub = *environment->publicScope;

  // Undefined externs, and the public functions nothing refers to.
  std::map<int, int> unused;  // address -> code size
  for (const StrongRef<Object>& o : pub.objects) {
    bool bound = o->type && (o->type->nativeIndex >= 0 || o->type->builtinIndex >= 0);
    if (o->storage == SC_EXTERN && !bound &&
        (codeGen->HasReferences(o) || initGen->HasReferences(o)))
      LinkError(kLinkSymbolNotDefined, {o->name});
    // A public function declared without a body has no code to remove.
    if (o->storage == SC_PUBLIC && o->kind == OK_FUNCTION && !o->used && o->address >= 0 &&
        o->codeSize > 0)
      unused.emplace(o->address, o->codeSize);
  }

  // Removal, in ascending address order and in one pass. The Generator keeps
  // every jump and code address aimed at its code, the start-up jump
  // included.
  std::vector<std::pair<int, int>> ranges;
  int oldadr = -1;
  for (auto it = unused.begin(); it != unused.end(); ++it) {
    CHECK(it->first > oldadr);
    ranges.emplace_back(it->first, it->second);
    oldadr = it->first;
  }
  codeGen->DeleteRanges(ranges);

  int globals = std::max(pub.highWater, pub.dataSize);
  pub.highWater = globals;
  if (globals > kMaxGlobalData) DataSpaceError();
  imageGen->EmitOp16(vm::LIFTN, globals);
  if (3 + initGen->length + codeGen->length > kMaxImage) LinkError(kLinkOutOfCodeSpace);
  imageGen->AppendBytes(initGen->code.data(), initGen->length);
  codeGen->Relocate(imageGen->length);
  imageGen->AppendBytes(codeGen->code.data(), codeGen->length);

  // The initialisation code stands at image address 3; the code is
  // relocated already.
  if (recordDebugLines) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* lines = open_memstream(&text, &size);
    if (!lines) throw std::bad_alloc();
    initGen->WriteDebugLines(lines, 3);
    codeGen->WriteDebugLines(lines, 0);
    bool made = std::fclose(lines) == 0;
    if (made) debugText.assign(text, size);
    std::free(text);
    if (!made) throw std::bad_alloc();
  }
}

// A global data area the image's LIFTN count cannot reserve: linker error
// L003, in place of a wrapped size.
void Parser::DataSpaceError() { LinkError(kLinkOutOfDataSpace); }

void Parser::LinkError(LinkErrorNumber number, const MessageArgs& values) {
  errors.LinkError(number, FormatFields(ErrorManager::LinkMsg(number), values));
}

// ---- debug-line entries ----

void Parser::RecordDebugLine(Generator& gen, int address, const Token* token, std::wstring_view tag,
                             std::wstring_view tagName) {
  if (!recordDebugLines || !token) return;
  gen.AddDebugLine(LineEntry{address, token->file, token->line, token->col}, tag, tagName);
}

void Parser::RecordLine() {
  if (!recordDebugLines || !environment) return;
  Generator& gen = environment->depth > 0 ? *codeGen : *initGen;
  RecordDebugLine(gen, gen.length, lookahead, {});
}

void Parser::RecordBlockStart(const std::wstring& scopeName) {
  RecordDebugLine(*codeGen, codeGen->length, t, L"{ ", scopeName);
}

void Parser::RecordBlockEnd(const std::wstring& scopeName) {
  RecordDebugLine(*codeGen, codeGen->length, t, L"} ", scopeName);
}

}  // namespace Keelo
