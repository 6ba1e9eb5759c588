/*
 * Ties each option's spelling to the id that ApplyOption switches on and to whether an argument
 * follows it, and keeps the matching help text beside it.
 */
#include "driver/driver_options.h"

namespace driver {

// The parser gets this pointer without a length, so the entry with id -1 and a null text must stay
// last.
const OptionEntry DriverOptionTable[] = {
    {kOptVerbose, "-v", OptionArgKind::None},
    {kOptNoStdInc, "-nostdinc", OptionArgKind::None},
    {kOptCompileOnly, "-c", OptionArgKind::None},
    {kOptKeep, "-p", OptionArgKind::None},
    {kOptOutput, "-o", OptionArgKind::Separate},
    {kOptInclude, "-I", OptionArgKind::Separate},
    {kOptDefine, "-D", OptionArgKind::Separate},
    {kOptUndefine, "-U", OptionArgKind::Separate},
    {kOptDependencies, "-L", OptionArgKind::Separate},
    {kOptResource, "-r", OptionArgKind::Separate},
    {kOptHelp, "-?", OptionArgKind::None},
    {kOptHelp, "--help", OptionArgKind::None},
    {-1, nullptr, OptionArgKind::None},
};

// Kept by hand: a new option needs a line here as well as its table entry. The @ form has no entry
// because ExpandResponseFiles runs before the parser.
const char kDriverUsage[] =
    "Arguments:\n"
    "   -c                   compile only (no output)\n"
    "   -p                   keep preprocessor output\n"
    "   -o <filename>        write output to the specified file\n"
    "   -r <filename>        add the specified file as resource\n"
    "   -D <name>[=<val>]    define a preprocessor macro\n"
    "   -U <name>            undefine a preprocessor macro\n"
    "   -I <directory>       add a directory to the include path\n"
    "   -L <filename>        write the dependency list to the specified file (no output)\n"
    "   -v                   be verbose\n"
    "   -? --help            show this help (do nothing)\n"
    "   @<filename>          read more arguments from the specified file\n"
    "   FILES...             specify input files (may use wildcard)\n";

}  // namespace driver
