// Quarlet: downloads a user program's Intel HEX file into the module.
#include "loader/loader_command.h"

int main(int argc, char** argv) { return quarlet::RunLoader(argc, argv); }
