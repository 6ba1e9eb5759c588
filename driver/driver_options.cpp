#include "driver/driver_options.h"

namespace driver {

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

}  // namespace driver
