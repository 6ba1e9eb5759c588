// What the driver needs to know of the resource modules (-r): the files their
// "file" lines bring in, and which module defines a symbol. They are looked
// through as the resource tools read them; their data are not read.
#pragma once

#include <string>
#include <vector>

namespace driver {

// The data files that the modules' "file" lines name, found as the tools find
// them (a relative name from its module's folder), in module order.
std::vector<std::string> ResourceDataFiles(const std::vector<std::string>& modules);

// The first module that defines `symbol`; empty when none does.
std::string ModuleDefining(const std::vector<std::string>& modules, const std::string& symbol);

}  // namespace driver
