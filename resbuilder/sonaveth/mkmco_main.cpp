// mkmco.exe (stand-in): assembles FILE.mca into the object module FILE.mco.
//   mkmco.exe FILE.mca
#include <cstdio>
#include <new>
#include <string>

#include "platform/path_names.h"
#include "platform/user_files.h"
#include "resbuilder/sonaveth/assembler.h"
#include "resbuilder/sonaveth/mco_module.h"
#include "resbuilder/sonaveth/tool_text.h"

namespace {

const char kTool[] = "mkmco.exe";

int Run(int argc, char** argv) {
  using namespace sonaveth;
  if (argc != 2) return Fail(kTool, "usage: mkmco.exe FILE.mca");
  const std::string source = argv[1];
  std::string text, error;
  if (!ReadWholeFile(source, text)) return Fail(kTool, "cannot open '" + source + "'");
  McoModule module;
  // Nothing is written until the whole source has assembled, so an error here leaves an earlier
  // output file as it was.
  if (!Assemble(text, module, error)) return Fail(kTool, source + ": " + error);
  const std::string output = pelmora::ChangeExtension(source, ".mco");
  // The view in the braces points into the temporary string from McoText, which lives until the
  // end of this full expression and so outlasts the write.
  if (!WriteWholeFile(output, {McoText(module)}))
    return Fail(kTool, "cannot write '" + output + "'");
  std::printf("%s: %s written\n", kTool, output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Running out of memory ends with a message and status 1, not with an uncaught exception.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return sonaveth::Fail(kTool, "out of memory");
  }
}
