// The exported functions: one compilation state per process, and every
// exception of the library turned into the calling function's failure result.
#include "compiler/exports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/block_pool.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "compiler/wide_string.h"
#include "platform/text.h"
#include "platform/user_files.h"
#include "platform/win_compat.h"

namespace {

using Keelo::Object;
using Keelo::Parser;
using Keelo::WeakRef;

enum class MergeState { None, Started, Failed, Linked };

struct LibraryState {
  std::unique_ptr<Parser> parser;
  std::vector<WeakRef<Object>> farSymbols;
  size_t farCursor = 0;
  MergeState merge = MergeState::None;
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

// A name of the ANSI code page as it would fit the path-sized buffer the
// lookup uses; a longer name is not converted (empty).
std::wstring SymbolName(const char* name) {
  size_t n = std::strlen(name);
  return n < pelmora::kMaxPath ? Keelo::ToWString(name) : std::wstring();
}

// Whether a failed file replacement came from writing the bytes (a full disk
// or device) rather than from making the file.
// A symbol's name in the 8-bit code page into the caller's buffer of `size`
// bytes (size > 0), cut to fit.
void CopyName(const std::wstring& name, char* buffer, int size) {
  const std::string text = pelmora::NarrowAnsi(name);
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// Says why an output file was not written ("cannot write file: <path>: <the
// system's reason>", or "cannot create file: ..." when it could not be made)
// and returns the link's code for it.
int ReportFileFailure(const char* path, int error) {
  const bool writeFailed = pelmora::IsWriteFailure(error);
  std::fprintf(stderr, "%s: %s: %s\n", writeFailed ? "cannot write file" : "cannot create file",
               path, std::strerror(error));
  std::fflush(stderr);
  return writeFailed ? -197 : -192;
}

// Whether Compile_Init made every part of the state (a failed one leaves
// what it built in place).
bool StateComplete(const Parser& p) { return p.environment && p.codeGen && p.initGen; }

// Leaves the Generators appending again after a diagnostic stopped a file
// in the middle of an insertion.
void CloseInsertions(Parser& p) {
  for (Keelo::Generator* gen : {p.codeGen.get(), p.initGen.get()})
    if (gen && gen->insertBase >= 0) gen->EndInsertion();
}

}  // namespace

extern "C" {

int Compile_Init(int link) {
  LibraryState& s = State();
  if (s.parser) return -37;
  try {
    Keelo::BlockPools::Claim();
    s.parser = std::make_unique<Parser>();
    s.parser->InitState(link != 0);
    s.farSymbols.clear();
    s.farCursor = 0;
    s.merge = MergeState::None;
    return 0;
  } catch (...) { return -37; }
}

int Compile_File(const char* path) {
  LibraryState& s = State();
  if (!s.parser || !path || s.merge != MergeState::None || !StateComplete(*s.parser)) return -87;
  Parser& p = *s.parser;
  try {
    const wchar_t* name = p.InternFileName(Keelo::ToWString(path));
    p.scanner = new Keelo::Scanner(name);
    p.Parse();
  } catch (...) {
    try {
      p.ReleaseScanner();
      CloseInsertions(p);
      if (p.environment) p.environment->AbandonFile();
    } catch (...) {}
    return -87;
  }
  try {
    p.ReleaseScanner();
  } catch (...) { return -98; }
  return p.errors.count << 16;
}

int Compile_Option(int, int) { return 0; }

int Compile_Exit(void) {
  LibraryState& s = State();
  if (!s.parser) return -58;
  int result = 0;
  try {
    Parser& p = *s.parser;
    p.ReleaseScanner();
    if (p.environment && p.environment->depth > -1) p.environment->AbandonFile();
    if (p.environment && p.environment->depth == -1) p.environment->CloseScope();
    p.environment.reset();
    p.imageGen.reset();
    p.codeGen.reset();
    p.initGen.reset();
  } catch (...) { result = -58; }
  // The state goes whatever happened, so that a new compilation can start.
  try {
    s.parser.reset();
  } catch (...) { result = -58; }
  Keelo::BlockPools::End();
  s.farSymbols.clear();
  s.farCursor = 0;
  s.merge = MergeState::None;
  return result;
}

int Merge_Start(void) {
  LibraryState& s = State();
  if (!s.parser || s.merge != MergeState::None || !StateComplete(*s.parser)) return -119;
  s.farSymbols.clear();
  s.farCursor = 0;
  try {
    s.parser->BuildMerge(s.farSymbols);
  } catch (...) {
    s.merge = MergeState::Failed;
    return -119;
  }
  s.merge = MergeState::Started;
  return static_cast<int>(s.farSymbols.size());
}

int Merge_GetNextSymbol(char* buffer, int size) {
  LibraryState& s = State();
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (s.merge != MergeState::Started || s.farCursor >= s.farSymbols.size()) return 0;
  const WeakRef<Object>& symbol = s.farSymbols[s.farCursor];
  CopyName(symbol.IsLive() ? symbol->name : std::wstring(), buffer, size);
  ++s.farCursor;
  return 1;
}

int Merge_SetSymbolAddr(const char* name, int address) {
  LibraryState& s = State();
  if (!name || s.merge != MergeState::Started) return 0;
  try {
    std::wstring wanted = SymbolName(name);
    for (const WeakRef<Object>& symbol : s.farSymbols) {
      if (!symbol.IsLive() || symbol->name != wanted || wanted.empty()) continue;
      if ((static_cast<uint32_t>(address) & 0xFF000000u) == 0) s.parser->SetAddr(symbol, address);
      return 1;
    }
    return 0;
  } catch (...) { return 0; }
}

int Merge_Link(const char* path) { return Merge_LinkFiles(path, "output.kdbg"); }

int Merge_LinkFiles(const char* path, const char* debugLines) {
  LibraryState& s = State();
  if (!s.parser || !s.parser->imageGen || s.merge != MergeState::Started) return -184;
  s.merge = MergeState::Linked;
  Parser& p = *s.parser;
  try {
    p.BuildLink();
  } catch (...) { return -184; }
  if (!path || !debugLines) return ReportFileFailure("", EINVAL);
  // The debug lines are written whole once the link has made them: a failed
  // link leaves the file of the build before, and a write that failed (a
  // full disk) fails the link rather than leave a cut file behind a success.
  if (!pelmora::ReplaceFileWhole(debugLines, p.debugText, pelmora::FileSync::kNone))
    return ReportFileFailure(debugLines, errno);
  // The image replaces the file whole, so that a failure leaves the image of
  // the build before.
  const Keelo::Generator& image = *p.imageGen;
  const std::string_view bytes(reinterpret_cast<const char*>(image.code.data()),
                               static_cast<size_t>(image.length));
  if (!pelmora::ReplaceFileWhole(path, bytes, pelmora::FileSync::kNone))
    return ReportFileFailure(path, errno);
  return 0;
}

int Merge_GetVersion(void) {
  LibraryState& s = State();
  return s.parser ? s.parser->runtimeVersion : 255;
}

int Merge_GetUndefinedSymbol(char* buffer, int size) {
  LibraryState& s = State();
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!s.parser || s.parser->undefinedSymbol.empty()) return 0;
  CopyName(s.parser->undefinedSymbol, buffer, size);
  return 1;
}

}  // extern "C"
