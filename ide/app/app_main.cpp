// The entry of Obrenta: the application's start-up, its run and the exit code
// that names the start-up stage where a failed start stopped.
#include <string>
#include <vector>

#include <wx/init.h>

#include "ide/app/obrenta_app.h"

int main(int argc, char** argv) {
  if (!wxEntryStart(argc, argv)) return obrenta::kStageBaseInit;
  obrenta::CObrentaApp& app = wxGetApp();
  app.SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (app.CallOnInit()) app.OnRun();
  int code = app.OnExit();
  wxEntryCleanup();
  return code;
}
