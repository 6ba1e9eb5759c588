// The assembler of the stand-in mkmco.exe: the directives that the resource
// builder's address-slot text uses.
#pragma once

#include <string>

#include "resbuilder/sonaveth/mco_module.h"

namespace sonaveth {

// Assembles the text into a module. False with "line N: message" on an error.
bool Assemble(const std::string& text, McoModule& module, std::string& error);

}  // namespace sonaveth
