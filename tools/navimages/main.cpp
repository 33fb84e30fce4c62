// ql_navimages FOLDER: draws the navigation pictures into FOLDER.
#include "tools/navimages/NavigationPictures.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv) {
  // Exits 2 on a usage error and 1 when a picture cannot be written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: ql_navimages FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  // File names are appended to the folder directly, so a separator is added when missing; e.g.
  // "out" becomes "out/".
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
    folder += '/';
  try {
    WriteNavigationPictures(folder);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "ql_navimages: %s\n", e.what());
    return 1;
  }
  return 0;
}
