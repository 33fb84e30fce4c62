/*
 * Checks the emulated print spooler through its Windows-style calls: folder lookup, registration
 * of drivers, print processors and printers, printer and job listing, job cancelling, and the
 * default printer. Each test starts from the fixture's fresh TempMachine, so no printers are
 * registered until a test adds them. Printers built on the HTMLDriver record need its files placed
 * and the driver and processor registered first, in that order, which InstallDriverAndProcessor
 * does. Other tests create printers and jobs directly through the ql::spool helpers and then read
 * them back through the Windows API. Writing a "version" file into the machine switches it to the
 * 9x folder layout.
 */
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/WinRegistry.h"
#include "platform/spooler/WinSpool.h"
#include "tests/support/TempMachine.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the folder that a GetPrinterDriverDirectoryA-shaped call reports, with a backslash
// appended because the call gives it without one. For example,
// "C:\WINDOWS\System32\spool\drivers\w32x86" becomes "...\w32x86\".
std::string Folder(BOOL (*get)(LPSTR, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD)) {
  char buffer[MAX_PATH];
  DWORD needed = 0;
  EXPECT_TRUE(get(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(buffer), MAX_PATH, &needed));
  return std::string(buffer) + "\\";
}

// Creates an empty file, or truncates an existing one, at a Windows path. The fatal assertion only
// returns from Touch, so the calling test keeps running after a failure.
void Touch(const std::string &windowsPath) {
  HANDLE h = CreateFileA(windowsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << windowsPath;
  CloseHandle(h);
}

class SpoolerTest : public ::testing::Test {
protected:
  // The driver files must exist before AddPrinterDriverA, which otherwise fails with
  // ERROR_FILE_NOT_FOUND. The processor file is created in lower case but registered as
  // "HTMLPRNT.DLL", so the check must match file names regardless of case.
  void InstallDriverAndProcessor() {
    std::string drv = Folder(GetPrinterDriverDirectoryA);
    for (const char *f : {"UNIDRV.DLL", "HTMLDRV.GPD", "UNIDRVUI.DLL", "UNIDRV.HLP", "UNIRES.DLL",
                          "STDNAMES.GPD", "HTMLDRV.DLL"})
      Touch(drv + f);
    Touch(Folder(GetPrintProcessorDirectoryA) + "htmlprnt.dll");
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE *>(&driver)));
    ASSERT_TRUE(AddPrintProcessorA(nullptr, nullptr, const_cast<LPSTR>("HTMLPRNT.DLL"),
                                   const_cast<LPSTR>("HTMLPRNT")));
  }
  // Registers a printer on LPT1: that uses the fixture's driver and processor, and returns its
  // handle or nullptr. Callers close the handle. The default attribute value comes back unchanged
  // through EnumPrinters level 5.
  HANDLE AddQueuePrinter(const char *name, DWORD attributes = 0x101) {
    PRINTER_INFO_2A info{};
    info.pPrinterName = const_cast<LPSTR>(name);
    info.pPortName = const_cast<LPSTR>("LPT1:");
    info.pDriverName = const_cast<LPSTR>("HTMLDriver");
    info.pPrintProcessor = const_cast<LPSTR>("HTMLPRNT");
    info.pDatatype = const_cast<LPSTR>("NT EMF 1.008");
    info.Attributes = attributes;
    return AddPrinterA(nullptr, 2, reinterpret_cast<BYTE *>(&info));
  }
  TempMachine machine;
  // Multi-string of dependent files: each name ends in a NUL, and the list ends with a second NUL.
  // The unused bytes of the 64-byte array are zero.
  char dependents[64] = "UNIRES.DLL\0STDNAMES.GPD\0HTMLDRV.DLL\0";
  // The fields are, in order: version 3, name, a null environment, driver, data, config and help
  // files, dependents, a null monitor, and the default datatype. Every file named here must be
  // placed by InstallDriverAndProcessor.
  DRIVER_INFO_3A driver{3,
                        const_cast<LPSTR>("HTMLDriver"),
                        nullptr,
                        const_cast<LPSTR>("UNIDRV.DLL"),
                        const_cast<LPSTR>("HTMLDRV.GPD"),
                        const_cast<LPSTR>("UNIDRVUI.DLL"),
                        const_cast<LPSTR>("UNIDRV.HLP"),
                        dependents,
                        nullptr,
                        const_cast<LPSTR>("NT EMF 1.008")};
};

// With no version file the NT family paths apply. The 9x version "1 4 10" moves the driver folder
// to C:\WINDOWS\SYSTEM\.
TEST_F(SpoolerTest, FoldersExistAndFollowTheFamily) {
  EXPECT_EQ(Folder(GetPrinterDriverDirectoryA), "C:\\WINDOWS\\System32\\spool\\drivers\\w32x86\\");
  EXPECT_EQ(Folder(GetPrintProcessorDirectoryA),
            "C:\\WINDOWS\\System32\\spool\\prtprocs\\w32x86\\");
  EXPECT_NE(GetFileAttributesA("C:\\WINDOWS\\System32\\spool\\drivers\\w32x86"),
            INVALID_FILE_ATTRIBUTES);
  char small[8];
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE *>(small),
                                          sizeof small, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // Worked size: "C:\WINDOWS\System32\spool\drivers\w32x86" has 40 characters, and the terminator
  // makes 41.
  EXPECT_EQ(needed, 41u); // the folder without its backslash, and the terminator
  std::ofstream(machine.file("version")) << "1 4 10\n";
  EXPECT_EQ(Folder(GetPrinterDriverDirectoryA), "C:\\WINDOWS\\SYSTEM\\");
  EXPECT_EQ(ql::spool::Win9xPageFolder(), "C:\\WINDOWS\\SPOOL\\PRINTERS\\");
}

// Failures are checked before installation: an incomplete record, missing files, an unknown
// driver. After installation, duplicates are checked. The processor and printer names are compared
// regardless of case.
TEST_F(SpoolerTest, RegistrationRefusesIncompleteRecordsMissingFilesAndDuplicates) {
  DRIVER_INFO_3A incomplete{};
  incomplete.cVersion = 25;
  incomplete.pName = const_cast<LPSTR>("HTML");
  EXPECT_FALSE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE *>(&incomplete)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE *>(&driver)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND)); // the files are not in place
  EXPECT_FALSE(AddPrintProcessorA(nullptr, nullptr, const_cast<LPSTR>("HTMLPRNT.DLL"),
                                  const_cast<LPSTR>("HTMLPRNT")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // This fails because no driver is registered yet, even though the port and processor names are
  // valid.
  EXPECT_EQ(AddQueuePrinter("Quenlith"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));

  InstallDriverAndProcessor();
  EXPECT_FALSE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE *>(&driver)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINTER_DRIVER_ALREADY_INSTALLED));
  // The name differs only in case from the one installed, so it still counts as a duplicate.
  EXPECT_FALSE(AddPrintProcessorA(nullptr, nullptr, const_cast<LPSTR>("HTMLPRNT.DLL"),
                                  const_cast<LPSTR>("htmlprnt")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED));

  HANDLE printer = AddQueuePrinter("Quenlith");
  ASSERT_NE(printer, nullptr);
  ClosePrinter(printer);
  // "QUENLITH" clashes with "Quenlith", so printer names are unique regardless of case.
  EXPECT_EQ(AddQueuePrinter("QUENLITH"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINTER_ALREADY_EXISTS));
  PRINTER_INFO_2A badPort{};
  badPort.pPrinterName = const_cast<LPSTR>("Other");
  badPort.pPortName = const_cast<LPSTR>("LPT9:");
  badPort.pDriverName = const_cast<LPSTR>("HTMLDriver");
  badPort.pPrintProcessor = const_cast<LPSTR>("HTMLPRNT");
  // Only the port differs from a valid printer, so ERROR_UNKNOWN_PORT is the check on LPT9:.
  EXPECT_EQ(AddPrinterA(nullptr, 2, reinterpret_cast<BYTE *>(&badPort)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PORT));

  // The printer's key exists, and its "SpoolDirectory" takes effect.
  EXPECT_EQ(ql::spool::PrinterSpoolFolder("Quenlith"), "C:\\WINDOWS\\System32\\spool\\PRINTERS\\");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Quenlith", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  const char spool[] = "C:\\Product\\Spool\\";
  // sizeof spool includes the terminating NUL, which REG_SZ data is expected to carry.
  RegSetValueExA(key, "SpoolDirectory", 0, REG_SZ, reinterpret_cast<const BYTE *>(spool),
                 sizeof spool);
  RegCloseKey(key);
  // The lookup by the lower-case name still finds the key, and it returns the registry value
  // unchanged, with its trailing backslash.
  EXPECT_EQ(ql::spool::PrinterSpoolFolder("quenlith"), spool);
}

// Forty level-5 entries with their name strings need more than 1600 bytes, so the first call must
// report the full size and list nothing.
TEST_F(SpoolerTest, EnumPrintersFailsWhenTheListDoesNotFit) {
  InstallDriverAndProcessor();
  for (int i = 0; i < 40; ++i)
    ClosePrinter(AddQueuePrinter(("Printer number " + std::to_string(i)).c_str()));
  BYTE buffer[1600];
  // returned starts at 7 so that the expectation of 0 proves the failing call resets it.
  DWORD needed = 0, returned = 7;
  EXPECT_FALSE(
      EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buffer, sizeof buffer, &needed, &returned));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(needed, 1600u);
  EXPECT_EQ(returned, 0u);
  std::vector<BYTE> big(needed);
  ASSERT_TRUE(
      EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, big.data(), needed, &needed, &returned));
  EXPECT_EQ(returned, 40u);
  auto *info = reinterpret_cast<PRINTER_INFO_5A *>(big.data());
  // Entries come back in the order the printers were added.
  EXPECT_STREQ(info[0].pPrinterName, "Printer number 0");
  EXPECT_STREQ(info[0].pPortName, "LPT1:");
  EXPECT_EQ(info[0].Attributes & 0x101u, 0x101u);

  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("PRINTER NUMBER 3"), &printer, nullptr));
  DWORD size = 0;
  // A null buffer of size zero fails but reports in size the bytes that level 2 needs. The second
  // call uses that size.
  EXPECT_FALSE(GetPrinterA(printer, 2, nullptr, 0, &size));
  std::vector<BYTE> two(size);
  ASSERT_TRUE(GetPrinterA(printer, 2, two.data(), size, &size));
  auto *p2 = reinterpret_cast<PRINTER_INFO_2A *>(two.data());
  EXPECT_STREQ(p2->pPrinterName, "Printer number 3");
  EXPECT_STREQ(p2->pDriverName, "HTMLDriver");
  EXPECT_STREQ(p2->pPrintProcessor, "HTMLPRNT");
  EXPECT_STREQ(p2->pDatatype, "NT EMF 1.008");
  ASSERT_TRUE(DeletePrinter(printer));
  ClosePrinter(printer);
  // After DeletePrinter the name no longer opens, even though the handle was still open when the
  // printer was deleted.
  EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>("Printer number 3"), &printer, nullptr));
}

// AddLocalPrinter reports success with 0. AddJob returns a nonzero job id, and the second argument
// of OpenPrinterA is the name, matched regardless of case.
TEST_F(SpoolerTest, QueueJobsAreListedAndPrintedOnesCancelled) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", "", true), 0u);
  HANDLE printer = nullptr;
  EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>("Nobody"), &printer, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  DWORD printed =
      ql::spool::AddJob("Quenlith", "Report.doc", JOB_STATUS_PRINTED, "C:\\gone\\00002.SPL");
  DWORD deleting =
      ql::spool::AddJob("Quenlith", "Other.doc", JOB_STATUS_PRINTED | JOB_STATUS_DELETING);
  ASSERT_NE(printed, 0u);
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("quenlith"), &printer, nullptr));
  BYTE small[100];
  DWORD needed = 0, returned = 0;
  // The call asks for up to 99 jobs from index 0 at level 1. Two jobs with their strings do not
  // fit in 100 bytes, so nothing is returned.
  EXPECT_FALSE(EnumJobsA(printer, 0, 99, 1, small, sizeof small, &needed, &returned));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(returned, 0u);
  BYTE buffer[6400];
  ASSERT_TRUE(EnumJobsA(printer, 0, 99, 1, buffer, sizeof buffer, &needed, &returned));
  ASSERT_EQ(returned, 2u);
  auto *jobs = reinterpret_cast<JOB_INFO_1A *>(buffer);
  EXPECT_EQ(jobs[0].JobId, printed);
  EXPECT_EQ(jobs[0].Status, DWORD(JOB_STATUS_PRINTED));
  EXPECT_STREQ(jobs[0].pDocument, "Report.doc");
  EXPECT_STREQ(jobs[0].pPrinterName, "Quenlith");
  EXPECT_EQ(jobs[1].Status, DWORD(JOB_STATUS_PRINTED | JOB_STATUS_DELETING));
  // Cancel works although the job's spool file is gone.
  EXPECT_TRUE(SetJobA(printer, printed, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_FALSE(SetJobA(printer, printed, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The refill overwrites buffer, so jobs[0] now describes the job that is still marked deleting.
  ASSERT_TRUE(EnumJobsA(printer, 0, 99, 1, buffer, sizeof buffer, &needed, &returned));
  ASSERT_EQ(returned, 1u);
  EXPECT_EQ(jobs[0].JobId, deleting);
  EXPECT_TRUE(ClosePrinter(printer));
  // A handle that is already closed is rejected.
  EXPECT_FALSE(ClosePrinter(printer));
}

// When 99 jobs overflow the buffer, the call fails outright rather than returning those that fit.
TEST_F(SpoolerTest, TooManyJobsForTheBufferAreNotListedAtAll) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", "", true), 0u);
  for (int i = 0; i < 99; ++i)
    ql::spool::AddJob("Quenlith", "Document " + std::to_string(i), JOB_STATUS_PRINTED);
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Quenlith"), &printer, nullptr));
  BYTE buffer[6400];
  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumJobsA(printer, 0, 99, 1, buffer, sizeof buffer, &needed, &returned));
  EXPECT_GT(needed, 6400u);
  DWORD none = 0;
  // Starting at index 99, past the last job, succeeds with no entries.
  EXPECT_TRUE(EnumJobsA(printer, 99, 10, 1, buffer, sizeof buffer, &needed, &none));
  EXPECT_EQ(none, 0u);
  ClosePrinter(printer);
}

// A job added in a forked child is visible to the parent. This shows that queues live in the
// machine's storage and not in process memory.
TEST_F(SpoolerTest, QueuesAreSharedBetweenProcessesAndTheDefaultPrinterIsKept) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Web", machine.scratch(), false), 0u);
  EXPECT_EQ(ql::spool::PrinterSpoolFolder("Web"), machine.scratch() + "\\");
  pid_t child = fork();
  if (child == 0)
    _exit(ql::spool::AddJob("Web", "From a child", JOB_STATUS_SPOOLING) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto jobs = ql::spool::Jobs("WEB");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, "From a child");
  EXPECT_TRUE(ql::spool::SetJobStatus("Web", jobs[0].id, JOB_STATUS_PRINTED));
  EXPECT_EQ(ql::spool::Jobs("Web")[0].status, DWORD(JOB_STATUS_PRINTED));

  // The first printer became the default one; another may be chosen.
  char name[64];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetDefaultPrinterA(name, &size));
  EXPECT_STREQ(name, "Web");
  ASSERT_EQ(ql::spool::AddLocalPrinter("Second", "", false), 0u);
  size = sizeof name;
  ASSERT_TRUE(GetDefaultPrinterA(name, &size));
  EXPECT_STREQ(name, "Web");
  EXPECT_FALSE(SetDefaultPrinterA("Nobody"));
  ASSERT_TRUE(SetDefaultPrinterA("second"));
  // A 2-byte buffer is too small for "Second", so the call fails and reports 7: six characters
  // plus the terminator.
  size = 2;
  EXPECT_FALSE(GetDefaultPrinterA(name, &size));
  EXPECT_EQ(size, 7u);
  size = sizeof name;
  ASSERT_TRUE(GetDefaultPrinterA(name, &size));
  EXPECT_STREQ(name, "Second");
}

} // namespace
