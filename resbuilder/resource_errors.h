// Numbered messages of the resource data builder.
#pragma once

#include <string>
#include <vector>

namespace gastrel {

// Prints "resource: error R%03d -- " and the message of that number with its
// %s fields filled from `arguments` on standard error; returns minus the number.
int ReportResourceError(int number, const std::vector<std::string>& arguments = {});

// The message text of a number with its fields filled ("unknown" outside the table).
std::string ResourceErrorText(int number, const std::vector<std::string>& arguments);

}  // namespace gastrel
