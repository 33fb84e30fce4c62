// Firstrun: the welcome window, with links to the samples and the manuals
// beside this program. Ends with 0 when the window is closed, with 1 when
// there is no display to show it on.
#include "common/BuildSettings.h"
#include "common/UGlobal.h"
#include "platform/vcl/forms/Application.h"
#include "tools/firstrun/UMain.h"

#include <cstring>
#include <iostream>

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << "usage: Firstrun [--help | --version]\n"
                 "Shows the welcome window, with links to the Samples folder, Quick Start.doc\n"
                 "and Manual.doc beside this program and to "
              << DesktopWebSite
              << ".\n"
                 "Escape or Quit closes it. Needs a display (DISPLAY).\n";
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "Firstrun " << AppVersion << "\n";
    return 0;
  }
  if (argc != 1) {
    std::cerr << "Firstrun: unknown argument " << argv[1]
              << "\nusage: Firstrun [--help | --version]\n";
    return 2;
  }
  Application->Initialize();
  Application->Title = "Quenlith - Firstrun";
  Application->CreateForm<TMainForm>();
  if (!ql::FormsOnDisplay()) {
    // Without a display the window could never be closed.
    std::cerr << "Firstrun: no display to show the window on (DISPLAY is unset or cannot be "
                 "opened)\n";
    return 1;
  }
  Application->Run();
  return 0;
}
