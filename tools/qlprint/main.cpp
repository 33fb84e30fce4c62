// qlprint: prints enhanced metafiles to a printer of the machine as one
// job, one page per file, through the printer DC (as any program prints
// them), lists a printer's queue, and adds printers. Without -P it prints
// to the product's own printer (the product key's printer name). A single
// document of another kind prints through LibreOffice.
//   qlprint [-P PRINTER] [--] FILE.emf...
//   qlprint [-P PRINTER] [--] DOCUMENT
//   qlprint [-P PRINTER] -l
//   qlprint --add-printer NAME [--spool-folder FOLDER]
#include "common/UGlobal.h"
#include "platform/base/Machine.h"
#include "platform/base/ScopeExit.h"
#include "platform/base/WinMessageText.h"
#include "platform/base/WinNls.h"
#include "platform/fs/HostFileProblem.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/emf/EmfPlus.h"
#include "platform/office/LibreOffice.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/WinRegistry.h"
#include "platform/shell/ShellApi.h"
#include "platform/spooler/MetafilePage.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"
#include "platform/vcl/SysUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] =
    "usage: qlprint [-P PRINTER] [--] FILE.emf...\n"
    "       qlprint [-P PRINTER] [--] DOCUMENT   (any document LibreOffice opens)\n"
    "       qlprint [-P PRINTER] -l\n"
    "       qlprint --add-printer NAME [--spool-folder FOLDER]\n";

int UsageError(const std::string &what) {
  std::cerr << "qlprint: " << what << "\n" << kUsage;
  return 2;
}

int Help() {
  std::cout << kUsage
            << "\nPrints enhanced metafiles as one job, one page per file, or one document\n"
               "that LibreOffice opens (PDF, ODF, OOXML, RTF, HTML, images) through\n"
               "LibreOffice as a job named after the file, to the product's virtual printer\n"
               "(or the one -P names), and says the spool folder the job went to; lists a\n"
               "printer's queue and spool folder, or adds a printer that spools into FOLDER\n"
               "(the machine's spool folder without one).\n\n"
               "Options:\n"
               "  -P PRINTER                the printer (default: the product's printer)\n"
               "  -l                        list the printer's queue\n"
               "  --add-printer NAME        add a printer\n"
               "  --spool-folder FOLDER     its spool folder (created when missing)\n"
               "  -h, --help                show this help\n"
               "  --version                 show the version\n"
               "  --                        end of options\n\n"
               "Exit status: 0 success, 1 failure, 2 usage error.\n"
               "The machine folder is $QL_MACHINE.\n";
  return 0;
}

int Fail(const std::string &what) {
  std::cerr << "qlprint: " << what << "\n";
  return 1;
}

// A file argument as the system's path text: a host path through the drive
// map, any other (relative, or a Windows path) as the same text in 1252.
std::string WindowsText(const std::string &path) {
  return !path.empty() && path[0] == '/' ? ql::ToWindowsPath(path) : ql::Utf8ToAnsi(path);
}

std::string HostText(const std::string &path) {
  std::string host = ql::ToHostPath(path);
  return host.empty() ? path : host;
}

// Empty when the host folder exists (made when missing) and takes new
// files, else why not.
std::string SpoolFolderProblem(const std::string &host) {
  std::error_code ec;
  std::filesystem::create_directories(host, ec);
  if (ec)
    return "spool folder " + host + " cannot be created: " + ec.message();
  if (!std::filesystem::is_directory(host, ec))
    return "spool folder " + host + " is not a folder";
  std::string trial = host + "/.write-test-XXXXXX";
  const int fd = ::mkstemp(trial.data());
  if (fd < 0)
    return "spool folder " + host + " cannot be written: " + std::strerror(errno);
  ::close(fd);
  ::unlink(trial.c_str());
  return {};
}

int AddPrinter(const std::string &name, const std::string &folder) {
  // A relative host path is taken from the current folder.
  const bool windowsPath = folder.size() >= 2 && (folder[1] == ':' || folder[0] == '\\');
  std::string spool = folder.empty() || folder[0] == '/' || windowsPath
                          ? WindowsText(folder)
                          : ql::ToWindowsPath(std::filesystem::absolute(folder).string());
  if (!spool.empty() && spool.back() != '\\')
    spool += '\\';
  if (!spool.empty()) {
    std::string host = ql::ToHostPath(spool);
    while (host.size() > 1 && host.back() == '/')
      host.pop_back();
    if (host.empty())
      return Fail("spool folder " + folder + " is not a path of this machine");
    if (std::string problem = SpoolFolderProblem(host); !problem.empty())
      return Fail("cannot add printer \"" + name + "\": " + problem);
  }
  DWORD error = ql::spool::AddLocalPrinter(name, spool, true);
  if (error)
    return Fail("cannot add printer \"" + name + "\": " + ql::ErrorWithText(error));
  // The shell's print verbs run the programs of this program's folder.
  std::error_code ec;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  ql::RegisterDefaultVerbs(ec ? std::string() : program.substr(0, program.find_last_of('/')));
  std::cout << "printer \"" << name << "\" added, spool folder "
            << HostText(ql::spool::PrinterSpoolFolder(name)) << "\n";
  return 0;
}

// The printers of the machine, by name.
std::vector<std::string> Printers() {
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed ? needed : 1);
  std::vector<std::string> names;
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), DWORD(buffer.size()), &needed,
                     &count))
    return names;
  auto *info = reinterpret_cast<PRINTER_INFO_4A *>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    names.emplace_back(info[i].pPrinterName);
  return names;
}

int NoPrinter(const std::string &printer) {
  std::vector<std::string> printers = Printers();
  std::string advice;
  if (printers.empty()) {
    advice = "; the machine folder " + ql::MachineFolder() +
             " has no printer: add one with qlprint --add-printer \"" + printer +
             "\" --spool-folder FOLDER";
  } else {
    advice = "; the machine's printers:";
    for (const std::string &p : printers)
      advice += " \"" + p + "\"";
  }
  return Fail("printer \"" + printer + "\" does not exist" + advice);
}

// A job's status bits in words.
std::string StatusWords(DWORD status) {
  struct Bit {
    DWORD bit;
    const char *word;
  };
  static const Bit bits[] = {
      {JOB_STATUS_PAUSED, "paused"},      {JOB_STATUS_ERROR, "error"},
      {JOB_STATUS_DELETING, "deleting"},  {JOB_STATUS_SPOOLING, "spooling"},
      {JOB_STATUS_PRINTING, "printing"},  {JOB_STATUS_OFFLINE, "offline"},
      {JOB_STATUS_PAPEROUT, "paper-out"}, {JOB_STATUS_PRINTED, "printed"},
      {JOB_STATUS_DELETED, "deleted"},    {JOB_STATUS_COMPLETE, "complete"},
  };
  std::string words;
  for (const Bit &b : bits)
    if (status & b.bit)
      words += (words.empty() ? "" : ",") + std::string(b.word);
  return words.empty() ? "queued" : words;
}

// Where a printer's jobs go, for the user: the host folder.
std::string SpoolFolderNote(const std::string &printer) {
  return "spool folder " + ql::spool::PrinterSpoolHostFolder(printer);
}

int List(const std::string &printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printer.c_str()), &h, nullptr))
    return NoPrinter(printer);
  DWORD needed = 0, returned = 0;
  EnumJobsA(h, 0, 0xFFFF, 1, nullptr, 0, &needed, &returned);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumJobsA(h, 0, 0xFFFF, 1, buffer.data(), DWORD(buffer.size()), &needed, &returned)) {
    DWORD error = GetLastError();
    ClosePrinter(h);
    return Fail("cannot list the queue of \"" + printer + "\": " + ql::ErrorWithText(error));
  }
  auto *jobs = reinterpret_cast<JOB_INFO_1A *>(buffer.data());
  std::printf("printer \"%s\", %s\n", ql::AnsiToUtf8(printer).c_str(),
              SpoolFolderNote(printer).c_str());
  std::printf("%-6s %-10s %-6s %s\n", "JOB", "STATUS", "PAGES", "DOCUMENT");
  for (DWORD i = 0; i < returned; ++i)
    std::printf("%-6u %-10s %-6u %s\n", unsigned(jobs[i].JobId),
                StatusWords(jobs[i].Status).c_str(), unsigned(jobs[i].TotalPages),
                ql::AnsiToUtf8(jobs[i].pDocument ? jobs[i].pDocument : "").c_str());
  ClosePrinter(h);
  return 0;
}

// A document that is not a metafile prints through LibreOffice, as a job
// of its own named after the file.
int PrintDocument(const std::string &printer, const std::string &file) {
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printer.c_str()), &h, nullptr))
    return NoPrinter(printer);
  ClosePrinter(h);
  try {
    ql::office::PrintDocument(ql::ToHostPath(WindowsText(file)), printer);
  } catch (const Exception &e) {
    return Fail(file + ": " + e.Message());
  }
  std::cout << file << " sent to \"" << printer << "\", " << SpoolFolderNote(printer) << "\n";
  return 0;
}

bool IsMetafileName(const std::string &file) {
  const auto dot = file.find_last_of('.');
  return dot != std::string::npos && SameText(file.substr(dot), ".emf");
}

// Why a file cannot be printed as a page: missing, unreadable or no
// enhanced metafile.
std::string FileProblem(const std::string &file) {
  const std::string problem = ql::HostFileProblem(ql::ToHostPath(WindowsText(file)));
  return file + ": " + (problem.empty() ? "not an enhanced metafile" : problem);
}

// One file as a page on its own paper, read again as it is printed; false
// (said) when it failed.
bool PrintPage(HDC dc, const std::string &file, const std::string &printer) {
  const ql::spool::MetafileFile emf(WindowsText(file));
  if (!emf.get()) {
    Fail(FileProblem(file));
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  switch (ql::spool::PrintMetafilePage(dc, emf.get())) {
  case ql::spool::PagePrinted::Yes:
    return true;
  case ql::spool::PagePrinted::NoPrintableSize:
    Fail(file + ": the metafile's frame has no printable size");
    return false;
  default:
    break;
  }
  const DWORD error = GetLastError();
  Fail(file + ": printing the page to \"" + printer + "\" failed" +
       (error ? ": " + ql::ErrorWithText(error) : std::string(": the page could not be played")));
  return false;
}

int Print(const std::string &printer, const std::vector<std::string> &files) {
  // Every file is checked before the job starts, and each is held only while
  // it is checked or printed: memory stays that of the largest page.
  for (const auto &file : files) {
    const ql::spool::MetafileFile emf(WindowsText(file));
    if (!emf.get() && files.size() == 1 && !IsMetafileName(file) &&
        std::filesystem::exists(ql::ToHostPath(WindowsText(file))))
      return PrintDocument(printer, file);
    if (!emf.get())
      return Fail(FileProblem(file));
    if (ql::DrawsOnlyInEmfPlus(emf.get()))
      return Fail(file + ": " + ql::kEmfPlusOnlyReason);
  }
  HDC dc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (!dc)
    return NoPrinter(printer);
  const std::string first = WindowsText(files.front());
  std::string document = first.substr(first.find_last_of("\\/") + 1);
  DOCINFOA info{sizeof(DOCINFOA), document.c_str(), nullptr, nullptr, 0};
  const ql::ScopeExit deleteDc([dc] { DeleteDC(dc); });
  const int job = StartDocA(dc, &info);
  if (job <= 0)
    return Fail("printing to \"" + printer + "\" failed: " + ql::ErrorWithText(GetLastError()));
  for (const auto &file : files)
    if (!PrintPage(dc, file, printer)) {
      AbortDoc(dc);
      return 1;
    }
  if (EndDoc(dc) <= 0) {
    const DWORD error = GetLastError();
    AbortDoc(dc);
    return Fail("printing to \"" + printer + "\" failed: " + ql::ErrorWithText(error));
  }
  std::cout << "job " << job << ": " << files.size() << " page(s) sent to \"" << printer << "\", "
            << SpoolFolderNote(printer) << "\n";
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string printer, addName, spoolFolder;
  bool list = false, add = false, hasSpoolFolder = false, optionsEnded = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
      files.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      return Help();
    } else if (a == "--version") {
      std::cout << "qlprint " << QL_VERSION << "\n";
      return 0;
    } else if (a == "-P") {
      if (!hasValue)
        return UsageError("-P needs a printer name");
      printer = args[++i];
    } else if (a == "-l") {
      list = true;
    } else if (a == "--add-printer") {
      if (!hasValue)
        return UsageError("--add-printer needs a printer name");
      add = true;
      addName = args[++i];
    } else if (a == "--spool-folder") {
      if (!hasValue)
        return UsageError("--spool-folder needs a folder");
      hasSpoolFolder = true;
      spoolFolder = args[++i];
    } else {
      return UsageError("unknown option " + a);
    }
  }
  if (hasSpoolFolder && !add)
    return UsageError("--spool-folder belongs to --add-printer");
  if (add && (list || !files.empty() || !printer.empty()))
    return UsageError("--add-printer takes no -P, -l or files");
  if (list && !files.empty())
    return UsageError("-l takes no files");
  if (!add && !list && files.empty())
    return UsageError("no metafiles to print");
  // Every text of the command line becomes the system's 8-bit text.
  std::vector<std::string> texts = files;
  texts.insert(texts.end(), {printer, addName, spoolFolder});
  for (const std::string &text : texts)
    if (std::string problem = ql::HostTextProblem(text); !problem.empty())
      return Fail(problem);
  printer = ql::Utf8ToAnsi(printer);
  addName = ql::Utf8ToAnsi(addName);
  // Listing only reads the machine: it does not make a machine folder.
  if (std::string problem = ql::reg::MachineProblem(!list); !problem.empty())
    return Fail(problem);
  if (add)
    return AddPrinter(addName, spoolFolder);
  // The product's printer: a product key the user may not open names none.
  if (printer.empty()) {
    if (std::string problem = ProductProblem(false); !problem.empty())
      return Fail(problem);
    printer = GetPrinterName();
  }
  if (list)
    return List(printer);
  return Print(printer, files);
}
