// qlprint: prints enhanced metafiles to a printer of the machine as one
// job, one page per file, through the printer DC (as any program prints
// them), lists a printer's queue, and adds printers. Without -P it prints
// to the product's own printer (the product key's printer name). A single
// document of another kind prints through LibreOffice.
//   qlprint [-P PRINTER] FILE.emf...
//   qlprint [-P PRINTER] DOCUMENT
//   qlprint [-P PRINTER] -l
//   qlprint --add-printer NAME --spool-folder FOLDER
#include "common/UGlobal.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/gdi/GdiDc.h"
#include "platform/office/LibreOffice.h"
#include "platform/registry/WinRegistry.h"
#include "platform/spooler/MetafilePaper.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"
#include "platform/vcl/SysUtils.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::cerr << "usage: qlprint [-P PRINTER] FILE.emf...\n"
               "       qlprint [-P PRINTER] DOCUMENT   (any document LibreOffice opens)\n"
               "       qlprint [-P PRINTER] -l\n"
               "       qlprint --add-printer NAME --spool-folder FOLDER\n";
  return 2;
}

std::string WindowsText(const std::string &path) {
  return !path.empty() && path[0] == '/' ? ql::ToWindowsPath(path) : path;
}

bool SetDefaultValue(const std::string &key, const std::string &value) {
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG r = RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          DWORD(value.size() + 1));
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

// The shell's "print" and "printto" verbs of metafiles run this program.
bool RegisterVerbs() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string program = "\"" + std::string(self, n) + "\"";
  return SetDefaultValue(".emf", "emffile") &&
         SetDefaultValue("emffile\\shell\\print\\command", program + " \"%1\"") &&
         SetDefaultValue("emffile\\shell\\printto\\command", program + " -P \"%2\" \"%1\"");
}

int AddPrinter(const std::string &name, const std::string &folder) {
  std::string spool = WindowsText(folder);
  if (!spool.empty() && spool.back() != '\\')
    spool += '\\';
  if (!spool.empty())
    CreateDirectoryA(spool.c_str(), nullptr);
  DWORD error = ql::spool::AddLocalPrinter(name, spool, true);
  if (error) {
    std::cerr << "qlprint: cannot add printer \"" << name << "\" (error " << error << ")\n";
    return 1;
  }
  RegisterVerbs();
  std::cout << "printer \"" << name << "\" added, spool folder "
            << ql::spool::PrinterSpoolFolder(name) << "\n";
  return 0;
}

int List(const std::string &printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printer.c_str()), &h, nullptr)) {
    std::cerr << "qlprint: printer \"" << printer << "\" does not exist\n";
    return 1;
  }
  DWORD needed = 0, returned = 0;
  EnumJobsA(h, 0, 0xFFFF, 1, nullptr, 0, &needed, &returned);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumJobsA(h, 0, 0xFFFF, 1, buffer.data(), DWORD(buffer.size()), &needed, &returned)) {
    ClosePrinter(h);
    std::cerr << "qlprint: cannot list the queue (error " << GetLastError() << ")\n";
    return 1;
  }
  auto *jobs = reinterpret_cast<JOB_INFO_1A *>(buffer.data());
  std::printf("%-6s %-10s %-6s %s\n", "JOB", "STATUS", "PAGES", "DOCUMENT");
  for (DWORD i = 0; i < returned; ++i)
    std::printf("%-6u 0x%08x %-6u %s\n", unsigned(jobs[i].JobId), unsigned(jobs[i].Status),
                unsigned(jobs[i].TotalPages), jobs[i].pDocument);
  ClosePrinter(h);
  return 0;
}

// One page on its own paper.
bool PrintPage(HDC dc, const std::string &printer, HENHMETAFILE emf, const std::string &file) {
  if (!ql::spool::HasPrintableFrame(emf)) {
    std::cerr << "qlprint: " << file << ": the metafile's frame has no printable size\n";
    return false;
  }
  return ql::spool::PrintMetafileOnItsPaper(dc, printer, emf);
}

// A document that is not a metafile prints through LibreOffice, as a job
// of its own named after the file.
int PrintDocument(const std::string &printer, const std::string &file) {
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printer.c_str()), &h, nullptr)) {
    std::cerr << "qlprint: printer \"" << printer << "\" does not exist\n";
    return 1;
  }
  ClosePrinter(h);
  try {
    ql::office::PrintDocument(ql::ToHostPath(WindowsText(file)), printer);
  } catch (const Exception &e) {
    std::cerr << "qlprint: " << file << ": " << e.Message() << "\n";
    return 1;
  }
  std::cout << file << " sent to \"" << printer << "\"\n";
  return 0;
}

bool IsMetafileName(const std::string &file) {
  const auto dot = file.find_last_of('.');
  return dot != std::string::npos && SameText(file.substr(dot), ".emf");
}

int Print(const std::string &printer, const std::vector<std::string> &files) {
  std::vector<HENHMETAFILE> pages;
  for (const auto &file : files) {
    HENHMETAFILE emf = GetEnhMetaFileA(WindowsText(file).c_str());
    if (!emf && files.size() == 1 && !IsMetafileName(file))
      return PrintDocument(printer, file);
    if (!emf) {
      std::cerr << "qlprint: " << file << " is not a readable enhanced metafile\n";
      for (auto p : pages)
        DeleteEnhMetaFile(p);
      return 1;
    }
    pages.push_back(emf);
  }
  HDC dc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (!dc) {
    std::cerr << "qlprint: printer \"" << printer << "\" does not exist\n";
    for (auto p : pages)
      DeleteEnhMetaFile(p);
    return 1;
  }
  std::string document = files.front().substr(files.front().find_last_of("\\/") + 1);
  DOCINFOA info{sizeof(DOCINFOA), document.c_str(), nullptr, nullptr, 0};
  int job = StartDocA(dc, &info);
  bool ok = job > 0;
  for (size_t i = 0; ok && i < pages.size(); ++i)
    ok = PrintPage(dc, printer, pages[i], files[i]);
  if (ok)
    ok = EndDoc(dc) > 0;
  else if (job > 0)
    AbortDoc(dc);
  DeleteDC(dc);
  for (auto p : pages)
    DeleteEnhMetaFile(p);
  if (!ok) {
    std::cerr << "qlprint: printing failed (error " << GetLastError() << ")\n";
    return 1;
  }
  std::cout << "job " << job << ": " << files.size() << " page(s) sent to \"" << printer << "\"\n";
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string printer, addName, spoolFolder;
  bool list = false, add = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "-P" && i + 1 < args.size())
      printer = args[++i];
    else if (a == "-l")
      list = true;
    else if (a == "--add-printer" && i + 1 < args.size()) {
      add = true;
      addName = args[++i];
    } else if (a == "--spool-folder" && i + 1 < args.size())
      spoolFolder = args[++i];
    else if (!a.empty() && a[0] == '-' && a != "-")
      return Usage();
    else
      files.push_back(a);
  }
  if (add)
    return files.empty() && !list ? AddPrinter(addName, spoolFolder) : Usage();
  if (printer.empty())
    printer = GetPrinterName();
  if (list)
    return files.empty() ? List(printer) : Usage();
  if (files.empty())
    return Usage();
  return Print(printer, files);
}
