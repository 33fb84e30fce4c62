// Spool files printed through the platform's printer DC in the layouts of
// NT 4, 2000 and 9x, and the job files the job store makes of them.
#include "fuzz/seeds/SeedWriter.h"

#include "common/UGlobal.h"
#include "engine/jobstore/JobStoreExports.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/Gdi.h"
#include "platform/registry/WinRegistry.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace seeds {
namespace {

namespace fs = std::filesystem;

void SetProductRoot(const fs::path &product) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create the product key");
  // The root is stored as a Windows path ending in a backslash.
  const std::string value = ql::ToWindowsPath(product.string()) + "\\";
  // The size counts the terminating null that a REG_SZ value carries.
  RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                 DWORD(value.size() + 1));
  RegCloseKey(key);
}

// Two pages with text, shapes and a picture, the second on other paper.
void PrintDocument(const char *printer) {
  // The DC is opened by printer name through the WINSPOOL driver.
  HDC dc = CreateDCA("WINSPOOL", printer, nullptr, nullptr);
  if (!dc)
    throw std::runtime_error("cannot open the printer DC");
  DOCINFOA info{sizeof(DOCINFOA), "C:\\Docs\\Seed letter.doc", nullptr, nullptr, 0};
  StartDocA(dc, &info);
  for (int page = 1; page <= 2; ++page) {
    // Page 2 is switched to landscape with ResetDCA before its StartPage, so the two pages differ
    // in paper.
    if (page == 2) {
      DEVMODEA paper{};
      paper.dmSize = sizeof paper;
      paper.dmFields = DM_ORIENTATION;
      paper.dmOrientation = DMORIENT_LANDSCAPE;
      ResetDCA(dc, &paper);
    }
    StartPage(dc);
    // A height of -120 asks for a character height of 120 logical units.
    HFONT font = CreateFontA(-120, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_ROMAN,
                             "Times New Roman");
    HGDIOBJ old = SelectObject(dc, font);
    const std::string text = "Page " + std::to_string(page) + " of the seed letter";
    TextOutA(dc, 600, 600, text.data(), int(text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
    // The rectangle's bottom is 1600 on page 1 and 1700 on page 2.
    Rectangle(dc, 600, 900, 2400, 1500 + 100 * page);
    PatBlt(dc, 600, 1800, 300, 300, BLACKNESS);
    EndPage(dc);
  }
  EndDoc(dc);
  DeleteDC(dc);
}

// Files of the folder whose names end with the extension (any case).
std::vector<fs::path> FilesEnding(const fs::path &folder, const std::string &extension) {
  std::vector<fs::path> found;
  for (const auto &e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    // Names are lowered before the comparison, so the extension passed in must be lower case.
    for (char &c : name)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    // The size check leaves out a file named only by the extension, such as ".spl".
    if (name.size() > extension.size() && name.ends_with(extension))
      found.push_back(e.path());
  }
  return found;
}

} // namespace

void WriteSpoolSeeds(const fs::path &root) {
  // This relies on main having set QL_MACHINE.
  const fs::path machine = std::getenv("QL_MACHINE");
  const fs::path product = machine / "product", spool = product / "Spool";
  fs::create_directories(spool);
  SetProductRoot(product);
  const std::string spoolFolder = GetSpoolFolder();
  // A nonzero result from AddLocalPrinter is taken as failure.
  if (ql::spool::AddLocalPrinter("Quenlith", spoolFolder, true) != 0)
    throw std::runtime_error("cannot add the printer");
  const std::pair<const char *, const char *> families[] = {
      {"nt4", "2 4 0"}, {"w2k", "2 5 0"}, {"9x", "1 4 10"}};
  for (const auto &[family, version] : families) {
    // Each family writes its own version file into the machine folder before printing.
    std::ofstream(machine / "version") << version << "\n";
    PrintDocument("Quenlith");
    // Every .spl file found is written under the same family name, so a later one replaces an
    // earlier one.
    for (const fs::path &file : FilesEnding(spool, ".spl"))
      WriteSeed(root / "spoolfile", std::string(family) + ".spl", ReadBytes(file));
    // Scanning turns the printed spool files into the job store's .dat files, which are collected
    // below.
    ScanForPrintedJobs();
    int n = 0;
    // The job files are numbered from 1 within each family.
    for (const fs::path &file : FilesEnding(spool, ".dat"))
      WriteSeed(root / "jobfile", std::string(family) + "-" + std::to_string(++n) + ".dat",
                ReadBytes(file));
    std::error_code ec;
    // The spool folder is emptied and made again, so the next family finds only its own files.
    fs::remove_all(spool, ec);
    fs::create_directories(spool);
  }
}

} // namespace seeds
