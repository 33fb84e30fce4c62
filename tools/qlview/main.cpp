// qlview: the file viewer's printing side. It prints metafiles and plain
// text to the product's printer and registers its context-menu handler,
// which offers "Q&uick Print..." in the shell's menus of those files and
// opens the viewer's "Quick Print" window, whose "&Ok" prints through here.
//   qlview --print [--] FILE     prints the file as one job
//   qlview --register | --unregister
#include "common/UGlobal.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/vcl/Registry.h"
#include "tools/qlview/ViewerMenu.h"
#include "tools/qlview/ViewerPrinting.h"

#include <climits>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

int Usage(std::ostream &out, int code) {
  out << "usage: qlview --print [--] FILE\n"
         "       qlview --register | --unregister\n"
         "       qlview --help | --version\n"
         "Prints metafiles (.emf) and plain text to the product's printer; registers the\n"
         "\"Q&uick Print...\" command of the shell's context menus.\n";
  return code;
}

std::string WindowsName(const std::string &file) {
  return !file.empty() && file[0] == '/' ? ql::ToWindowsPath(file) : file;
}

std::string OwnFolder() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string path = n > 0 ? std::string(self, size_t(n)) : std::string();
  return path.substr(0, path.find_last_of('/'));
}

int Register(bool add) {
  TRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  const std::string handlerKey = std::string("*\\shellex\\ContextMenuHandlers\\") + ViewerMenuName;
  const std::string serverKey = std::string("CLSID\\") + ViewerMenuClsid;
  if (!add) {
    registry.DeleteKey(handlerKey);
    registry.DeleteKey(serverKey);
    return 0;
  }
  const std::string library = OwnFolder() + "/" + ViewerMenuLibrary;
  if (access(library.c_str(), R_OK) != 0) {
    std::cerr << "qlview: " << library << ": no such library\n";
    return 1;
  }
  if (!registry.OpenKey(serverKey + "\\InprocServer32", true)) {
    std::cerr << "qlview: cannot write HKEY_CLASSES_ROOT\\" << serverKey << "\n";
    return 1;
  }
  registry.WriteString("", library);
  registry.CloseKey();
  if (!registry.OpenKey(handlerKey, true)) {
    std::cerr << "qlview: cannot write HKEY_CLASSES_ROOT\\" << handlerKey << "\n";
    return 1;
  }
  registry.WriteString("", ViewerMenuClsid);
  return 0;
}

int Print(const std::string &file) {
  const std::string error = PrintViewedFile(GetPrinterName(), WindowsName(file));
  if (!error.empty()) {
    std::cerr << "qlview: " << error << "\n";
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--help")
    return Usage(std::cout, 0);
  if (first == "--version") {
    std::cout << "qlview " << AppVersion << "\n";
    return 0;
  }
  const bool registering = argc == 2 && (first == "--register" || first == "--unregister");
  // "--" may end the options before the file: the shell's verbs pass it.
  const bool ended = argc == 4 && std::string(argv[2]) == "--";
  const bool printing = (argc == 3 || ended) && first == "--print";
  if (!registering && !printing) {
    std::cerr << "qlview: " << (argc == 1 ? "no command given" : "unknown arguments") << "\n";
    return Usage(std::cerr, 2);
  }
  if (std::string problem = ProductProblem(true); !problem.empty()) {
    std::cerr << "qlview: " << problem << "\n";
    return 1;
  }
  return registering ? Register(first == "--register") : Print(argv[argc - 1]);
}
