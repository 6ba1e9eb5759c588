// Numbered messages of the resource data builder.
#pragma once

#include <string>
#include <vector>

namespace gastrel {

// Prints "resource: error R%03d -- " and the message of that number with its
// %s fields filled from `arguments` on standard error; returns minus the number.
int ReportResourceError(int number, const std::vector<std::string>& arguments = {});

// R006 for a work file that could not be written, with the system's reason
// after the message: "cannot create output file (<path>): <reason>", or
// "cannot write output file ..." when the writing failed (a full disk)
// rather than the making. Returns -6.
int ReportOutputFailure(const std::string& path, int error);

// The message text of a number with its fields filled ("unknown" outside the table).
std::string ResourceErrorText(int number, const std::vector<std::string>& arguments);

}  // namespace gastrel
