// Drovin: lists a flash image's VM code and runs it.
#include <cstdlib>

#include "simulator/console.h"
#include "simulator/image_loader.h"

int main(int argc, char** argv) {
  // The console comes first so that it is restored after the exit prompt.
  drovin::Console& console = drovin::Console::Standard();
  std::atexit([] { drovin::PressAnyKey(drovin::Console::Standard()); });
  if (argc < 2) return 0;
  if (drovin::LoadProgramImage(argv[1], console) == 0) drovin::RunProgram(console);
  drovin::FreeProgramImage();
  return 0;
}
