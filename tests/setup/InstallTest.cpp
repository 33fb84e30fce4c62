/*
 * Runs the printer installer on a temporary machine folder for each Windows family and checks the
 * registry entries, spooler files, printers and error text it leaves. The InstallTest fixture
 * points InstallDir at a program folder filled with the family's package files. Run calls
 * InstallPrinter, then CheckSpoolDirectory, and captures standard error as the error box. RegText
 * and PrinterNames read back what the spooler recorded. HeldOpen holds a file unshared to force
 * the deferred-rename paths, which PerformPendingFileRenames then completes. Each test sets the
 * family with UseFamily before its first Run.
 */
#include "common/UGlobal.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/WinRegistry.h"
#include "platform/gdi/GdiDc.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"
#include "tests/setup/SetupFixture.h"
#include "tools/install/UHelper.h"
#include "tools/install/UInstall.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Prefix under HKLM for the spooler's printers, environments, drivers and print processors; the
// fixture's key builders append to it.
constexpr const char *kPrintKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\";

// Returns a registry value as text so tests can compare strings. REG_DWORD comes back as decimal,
// so attributes 0x101 read as "257". REG_MULTI_SZ is joined with commas, and other types are
// returned as stored. A missing key gives "<no key>" and a missing value gives "<no value>", so
// the two cases stay apart.
std::string RegText(const std::string &path, const char *value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "<no key>";
  // A value longer than 1024 bytes makes the query fail, so it reads as "<no value>".
  char data[1024] = "";
  DWORD size = sizeof data, type = 0;
  LONG r = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS)
    return "<no value>";
  if (type == REG_DWORD)
    return std::to_string(*reinterpret_cast<DWORD *>(data));
  // The last two bytes are the final string's terminator and the list's terminator, so they stay
  // zero. For "a\0b\0\0" (size 5) only index 1 becomes a comma, giving "a,b".
  if (type == REG_MULTI_SZ)
    for (DWORD i = 0; i + 2 < size; ++i)
      if (!data[i])
        data[i] = ',';
  return data;
}

// Reads the key's default value only to learn whether the key opens. A key without a default value
// gives "<no value>" and still counts as existing.
bool KeyExists(const std::string &path) {
  return RegText(path, "") != "<no key>";
}

// Lists local printers at level 4 into a fixed 64 KiB buffer. If the list does not fit,
// EnumPrintersA fails and the expectation fails the test.
std::vector<std::string> PrinterNames() {
  std::vector<BYTE> buffer(65536);
  DWORD needed = 0, returned = 0;
  EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), DWORD(buffer.size()),
                            &needed, &returned));
  std::vector<std::string> names;
  for (DWORD i = 0; i < returned; ++i)
    names.push_back(reinterpret_cast<PRINTER_INFO_4A *>(buffer.data())[i].pPrinterName);
  return names;
}

// Creates the product key when it is missing and stores a REG_SZ value. The size counts the
// terminating NUL.
void SetProductValue(const char *name, const std::string &value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, RootFolderKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                 DWORD(value.size() + 1));
  RegCloseKey(key);
}

// Holds a file open without sharing, as a running spooler holds its driver.
class HeldOpen {
public:
  // Share mode 0 makes every other open of the file fail while the handle lives. A missing file
  // leaves handle_ invalid and held() false.
  explicit HeldOpen(const std::string &path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() { Release(); }
  // Copying is deleted so that each handle is closed by one owner only.
  HeldOpen(const HeldOpen &) = delete;
  HeldOpen &operator=(const HeldOpen &) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Can be called early to let a deferred rename go ahead. Because handle_ is reset, the
  // destructor's later call does nothing.
  void Release() {
    if (held())
      CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

private:
  HANDLE handle_;
};

class InstallTest : public ::testing::Test {
protected:
  // Sets the simulated Windows version for the family and checks that GetOSFamily reads it back.
  // It then fills the family folders with files whose contents begin with "v1 ". InstallDir gets
  // the program folder with a trailing backslash, the form the installer appends names to.
  void UseFamily(int family) {
    SetMachineVersion(VersionOfFamily(family));
    ASSERT_EQ(GetOSFamily(), family);
    FillFamilyFolders(program, "v1");
    InstallDir = ql::ToWindowsPath(program) + "\\";
  }
  // One run of the installer, as its program runs it; the error box's
  // text is what reaches standard error.
  bool Run(std::string *errorBox = nullptr) {
    // Standard error is captured around both calls, so the error box text of either one lands in
    // box. CheckSpoolDirectory runs even when InstallPrinter fails.
    testing::internal::CaptureStderr();
    bool result = InstallPrinter();
    CheckSpoolDirectory();
    std::string box = testing::internal::GetCapturedStderr();
    if (errorBox)
      *errorBox = box;
    else
      EXPECT_EQ(box, "");
    return result;
  }
  // The program folder as a newer package unpacks it.
  void NewPackage(const std::string &text) {
    // The old folder is removed first, so only the new package's files remain to install from.
    std::filesystem::remove_all(program);
    FillFamilyFolders(program, text);
  }
  // Drv and Proc build Windows paths in the spooler's driver and processor folders. Host turns
  // such a path into one the test can read on the host.
  std::string Drv(const std::string &name) { return GetPrinterDriverDir() + name; }
  std::string Proc(const std::string &name) { return GetPrintProcessorDir() + name; }
  std::string Host(const std::string &windowsPath) { return ql::ToHostPath(windowsPath); }
  std::string PrinterKey(const std::string &name = "Quenlith") {
    return std::string(kPrintKey) + "Printers\\" + name;
  }
  std::string DriverKey(const char *environment, const char *name) {
    return std::string(kPrintKey) + "Environments\\" + environment + "\\Drivers\\" + name;
  }
  std::string ProcessorKey(const char *environment) {
    return std::string(kPrintKey) + "Environments\\" + environment + "\\Print Processors\\HTMLPRNT";
  }

  // machine is declared before program, so its scratch folder exists when program is built from
  // it. Reordering these fields would use machine before it is constructed.
  TempMachine machine;
  std::string program = machine.scratch() + "/Quenlith";
};

// One family's expected registration: the spooler environment and names, the Version and
// Attributes DWORDs, and whether the printer gets a SpoolDirectory value.
struct FamilyCase {
  int family;
  const char *environment, *driverName, *driverFile, *dataFile, *dependents, *datatype;
  DWORD version, attributes;
  bool spoolDirectory;
};

TEST_F(InstallTest, EachFamilyGetsItsDriverProcessorAndPrinter) {
  // Family 1 registers under "Windows 4.0" with version 25 and no spool directory. Families 2 and
  // 3 share "Windows NT x86" and differ in files and datatype, and family 3 has version 3.
  const FamilyCase cases[] = {
      {1, "Windows 4.0", "HTML", "html.drv", "html.drv",
       "html.drv,unidrv.dll,iconlib.dll,rasddui.hlp", "EMF", 25, 0x1, false},
      {2, "Windows NT x86", "HTMLDriver", "rasdd.dll", "htmldrv.dll",
       "htmldrv.dll,rasdd.dll,rasddui.dll,rasddui.hlp", "NT EMF 1.003", 25, 0x101, true},
      {3, "Windows NT x86", "HTMLDriver", "UNIDRV.DLL", "HTMLDRV.GPD",
       "UNIRES.DLL,STDNAMES.GPD,HTMLDRV.DLL", "NT EMF 1.008", 3, 0x101, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.family);
    // Each case gets its own machine folder, so registrations left by an earlier family cannot
    // satisfy a later one.
    TempMachine fresh;
    UseFamily(c.family);
    EXPECT_TRUE(Run());
    std::string driver = DriverKey(c.environment, c.driverName);
    EXPECT_EQ(RegText(driver, "Version"), std::to_string(c.version));
    EXPECT_EQ(RegText(driver, "Driver"), c.driverFile);
    EXPECT_EQ(RegText(driver, "Data File"), c.dataFile);
    // Dependent Files is a REG_MULTI_SZ, compared in RegText's comma-joined form.
    EXPECT_EQ(RegText(driver, "Dependent Files"), c.dependents);
    EXPECT_EQ(RegText(driver, "Datatype"), c.datatype);
    EXPECT_EQ(RegText(ProcessorKey(c.environment), "Driver"), "HTMLPRNT.DLL");
    EXPECT_EQ(RegText(PrinterKey(), "Printer Driver"), c.driverName);
    EXPECT_EQ(RegText(PrinterKey(), "Port"), "LPT1:");
    EXPECT_EQ(RegText(PrinterKey(), "Print Processor"), "HTMLPRNT");
    EXPECT_EQ(RegText(PrinterKey(), "Datatype"), c.datatype);
    EXPECT_EQ(RegText(PrinterKey(), "Attributes"), std::to_string(c.attributes));
    // Only the NT families get a SpoolDirectory, and it points at the program folder's Spool
    // subfolder.
    EXPECT_EQ(RegText(PrinterKey(), "SpoolDirectory"),
              c.spoolDirectory ? InstallDir + "Spool\\" : "<no value>");
    // The processor came from the family folder, renamed there first.
    EXPECT_EQ(ReadHostFile(Host(Proc("htmlprnt.dll"))).substr(0, 3), "v1 ");
    // Exactly one printer exists afterwards, and it is named Quenlith.
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Quenlith"});
  }
}

// Every file below the folder with its contents.
std::map<std::string, std::string> FolderContents(const std::string &folder) {
  // Keys are full host paths, so equal maps mean the same files with the same contents. Folders
  // themselves are not compared.
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[entry.path().string()] = ReadHostFile(entry.path().string());
  return files;
}

TEST_F(InstallTest, TheProgramFolderIsOnlyRead) {
  for (int family : {1, 2, 3}) {
    SCOPED_TRACE(family);
    TempMachine fresh;
    UseFamily(family);
    // Extra files named like package files sit at the program folder's top level, and the snapshot
    // taken next covers them too.
    for (const char *name : {"9xPrnt.dll", "NTPrnt.dll", "2kUni.dll", "2kDrv.dll", "2kPrnt.dll"})
      WriteHostFile(program + "/" + name, name);
    const auto before = FolderContents(program);
    ASSERT_TRUE(Run());
    // An update while the printer's files are in use, completed by a restart.
    {
      // Holding both installed files open makes the second run defer both replacements.
      HeldOpen driver(Host(GetDriverFilePath())), processor(Host(GetPrintProcessorFilePath()));
      ASSERT_TRUE(Run());
    }
    // Completing the renames reports two, one per held file. The program folder must still match
    // its snapshot, so the renames moved staged copies and left the package's own files alone.
    EXPECT_EQ(ql::PerformPendingFileRenames(), 2);
    EXPECT_EQ(FolderContents(program), before);
    // The processor came from the family folder under its package name.
    EXPECT_EQ(ReadHostFile(Host(Proc("htmlprnt.dll"))).substr(0, 3), "v1 ");
  }
}

TEST_F(InstallTest, ASecondRunAcceptsWhatIsInstalledAndWritesTheSpoolFolderAgain) {
  for (int family : {2, 3}) {
    SCOPED_TRACE(family);
    TempMachine fresh;
    UseFamily(family);
    ASSERT_TRUE(Run());
    HKEY key = nullptr;
    // The printer's SpoolDirectory is set to another folder, so the second run must write it
    // again. The 6 bytes are the five characters plus the NUL.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, PrinterKey().c_str(), 0, KEY_ALL_ACCESS, &key), 0);
    RegSetValueExA(key, "SpoolDirectory", 0, REG_SZ, reinterpret_cast<const BYTE *>("C:\\x\\"), 6);
    RegCloseKey(key);
    // A newer package replaces the installed files.
    NewPackage("v2");
    EXPECT_TRUE(Run()); // both "already installed" answers are accepted: no error box
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Quenlith"});
    EXPECT_EQ(RegText(PrinterKey(), "SpoolDirectory"), InstallDir + "Spool\\");
    // The driver file now holds the newer package's contents.
    EXPECT_EQ(ReadHostFile(Host(Drv("htmldrv.dll"))), "v2 htmldrv.dll");
  }
}

TEST_F(InstallTest, NT4DriverInUseIsMovedAtTheNextRestart) {
  UseFamily(2);
  ASSERT_TRUE(Run());
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Quenlith"), &printer, nullptr));
  // Deleting the printer makes the next run add it again while the driver is busy.
  ASSERT_TRUE(DeletePrinter(printer));
  ClosePrinter(printer);
  NewPackage("v2");
  // The installed driver is held, so its replacement must wait for a restart.
  HeldOpen driver(Host(Drv("htmldrv.dll")));
  ASSERT_TRUE(driver.held());
  EXPECT_TRUE(Run());
  EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Quenlith"});     // the printer is added
  EXPECT_EQ(ReadHostFile(Host(Proc("htmlprnt.dll"))), "v2 ntprnt.dll"); // the processor replaced
  EXPECT_EQ(ReadHostFile(Host(Drv("htmldrv.dll"))), "v1 htmldrv.dll");  // the driver waits
  // The deferred replacement is recorded in Session Manager's PendingFileRenameOperations value.
  EXPECT_NE(RegText("SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                    "PendingFileRenameOperations"),
            "<no value>");
  driver.Release();
  // Once the driver is released, one pending rename completes and the new driver is in place.
  EXPECT_EQ(ql::PerformPendingFileRenames(), 1);
  EXPECT_EQ(ReadHostFile(Host(Drv("htmldrv.dll"))), "v2 htmldrv.dll");
  // What it was installed from stays, for the next machine folder.
  EXPECT_EQ(ReadHostFile(program + "/NTDriver/htmldrv.dll"), "v2 htmldrv.dll");
  // A new machine folder, installed from the same program folder, gets the v2 driver.
  TempMachine other;
  EXPECT_TRUE(Run());
  EXPECT_EQ(ReadHostFile(Host(Drv("htmldrv.dll"))), "v2 htmldrv.dll");
}

TEST_F(InstallTest, BothFilesInUseMakeNoRegistrationCall) {
  UseFamily(2);
  // A fresh machine whose spooler folders hold busy files of another
  // installation: nothing is registered, so no printer can be added.
  WriteHostFile(Host(Drv("htmldrv.dll")), "busy");
  WriteHostFile(Host(Proc("htmlprnt.dll")), "busy");
  {
    HeldOpen driver(Host(Drv("htmldrv.dll"))), processor(Host(Proc("htmlprnt.dll")));
    std::string box;
    // Neither file could be copied and no driver was registered, so adding the printer fails with
    // 1797.
    EXPECT_FALSE(Run(&box));
    EXPECT_EQ(box, "Error: Error #: 1797\nMessage: The printer driver is unknown.\n"
                   "Adding the printer \"Quenlith\"\n");
    // Neither the driver key nor the processor key is created.
    EXPECT_FALSE(KeyExists(DriverKey("Windows NT x86", "HTMLDriver")));
    EXPECT_FALSE(KeyExists(ProcessorKey("Windows NT x86")));
    EXPECT_TRUE(PrinterNames().empty());
  }
  // Installed, then the printer removed: with both files busy it is only
  // added again.
  ASSERT_TRUE(Run());
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Quenlith"), &printer, nullptr));
  ASSERT_TRUE(DeletePrinter(printer));
  ClosePrinter(printer);
  // Both files are held after a successful install. The run still succeeds and adds only the
  // printer.
  HeldOpen driver(Host(Drv("htmldrv.dll"))), processor(Host(Proc("htmlprnt.dll")));
  EXPECT_TRUE(Run());
  EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Quenlith"});
}

TEST_F(InstallTest, ThePrinterIsNamedByTheProductKey) {
  UseFamily(3);
  // A Root value alone leaves the printer named Quenlith.
  SetProductValue("Root", "C:\\Elsewhere\\");
  ASSERT_TRUE(Run());
  EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Quenlith"}); // no "Name" value
  SetProductValue("Name", "Web Printer");
  ASSERT_TRUE(Run());
  // The earlier printer stays, and the new name is added beside it. It gets its own SpoolDirectory
  // in the program folder's Spool.
  EXPECT_EQ(PrinterNames(), (std::vector<std::string>{"Quenlith", "Web Printer"}));
  EXPECT_EQ(RegText(PrinterKey("Web Printer"), "SpoolDirectory"), InstallDir + "Spool\\");
  // A name the spooler refuses gets the error box.
  SetProductValue("Name", "Web, Printer");
  std::string box;
  EXPECT_FALSE(Run(&box));
  EXPECT_EQ(box, "Error: Error #: 1801\nMessage: The printer name is invalid.\n"
                 "Adding the printer \"Web, Printer\"\n");
}

TEST_F(InstallTest, AnUnknownFamilyGetsTheErrorBoxAndNothingInstalled) {
  // Family 0 matches no known family. The run fails with error 87 and leaves no driver key, no
  // processor key and no printer.
  UseFamily(0);
  std::string box;
  EXPECT_FALSE(Run(&box));
  EXPECT_EQ(box, "Error: Error #: 87\nMessage: The parameter is incorrect.\n");
  EXPECT_FALSE(KeyExists(DriverKey("Windows NT x86", "HTML")));
  EXPECT_FALSE(KeyExists(ProcessorKey("Windows NT x86")));
  EXPECT_TRUE(PrinterNames().empty());
  EXPECT_FALSE(ql::ToHostPath(Drv("htmldrv.dll")).empty() &&
               GetFileAttributesA(Drv("htmldrv.dll").c_str()) != INVALID_FILE_ATTRIBUTES);
}

TEST_F(InstallTest, MissingDriverFilesGiveTheErrorBox) {
  SetMachineVersion(VersionOfFamily(3));
  // InstallDir is set without FillFamilyFolders, so the first copy, the processor from
  // 2kDriver/2kPrnt.dll, fails with error 3 and no printer is added.
  InstallDir = ql::ToWindowsPath(program) + "\\"; // no family folders at all
  std::string box;
  EXPECT_FALSE(Run(&box));
  EXPECT_EQ(box, "Error: Error #: 3\nMessage: The system cannot find the path specified.\n"
                 "Copying " + program + "/2kDriver/2kPrnt.dll to " +
                     Host(Proc("htmlprnt.dll")) + "\n");
  EXPECT_TRUE(PrinterNames().empty());
}

TEST_F(InstallTest, MorePrintersThanTheListHoldsStillEndInOneInstalledPrinter) {
  UseFamily(3);
  ASSERT_TRUE(Run());
  // Forty long-named printers make the level-5 list larger than a 1600-byte buffer, as the next
  // checks confirm.
  for (int i = 0; i < 40; ++i) {
    std::string name = "A printer with a rather long name number " + std::to_string(i);
    ASSERT_EQ(ql::spool::AddLocalPrinter(name, "", false), 0u) << i;
  }
  DWORD needed = 0, returned = 0;
  BYTE small[1600];
  ASSERT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, small, sizeof small, &needed,
                             &returned));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(needed, 1600u);
  EXPECT_FALSE(PrinterExists()); // the list does not fit: counted as absent
  EXPECT_TRUE(Run());            // the spooler refuses the second "Quenlith", the run goes on
  auto names = PrinterNames();
  // The refused second add leaves one Quenlith among 41 printers: the forty added here plus
  // Quenlith.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Quenlith"), 1);
  EXPECT_EQ(names.size(), 41u);
}

TEST_F(InstallTest, Win9xFilesInUseAreRenamedThroughWininit) {
  UseFamily(1);
  ASSERT_TRUE(Run());
  NewPackage("v2");
  {
    // Holding html.drv makes the installer stage the new driver and record the rename in
    // wininit.ini's [rename] section.
    HeldOpen driver(Host(Drv("html.drv")));
    EXPECT_TRUE(Run());
    EXPECT_EQ(ReadHostFile(Host(Drv("html.drv"))), "v1 html.drv");
    std::string wininit = ReadHostFile(Host(GetWindowsDir() + "wininit.ini"));
    EXPECT_NE(wininit.find("[rename]"), std::string::npos);
    // The new driver waits beside the old one, as a copy.
    const std::string key = GetShortPath(Drv("html.drv")) + "=";
    const auto line = wininit.find(key);
    ASSERT_NE(line, std::string::npos) << wininit;
    const std::string staged = wininit.substr(line + key.size(),
                                              wininit.find_first_of("\r\n", line) - line - key.size());
    // The staged copy lies in the driver folder itself, which is checked by its short-path prefix.
    EXPECT_EQ(staged.rfind(GetShortPath(GetPrinterDriverDir()), 0), 0u) << staged;
    EXPECT_EQ(ReadHostFile(Host(staged)), "v2 html.drv");
    // The processor was free and has been copied over already.
    EXPECT_EQ(ReadHostFile(Host(Proc("htmlprnt.dll"))), "v2 9xprnt.dll");
  }
  // Performing the renames moves the staged copy over html.drv, and the package copy stays in
  // 9xDriver.
  EXPECT_EQ(ql::PerformPendingFileRenames(), 1);
  EXPECT_EQ(ReadHostFile(Host(Drv("html.drv"))), "v2 html.drv");
  EXPECT_EQ(ReadHostFile(program + "/9xDriver/html.drv"), "v2 html.drv");
}

TEST_F(InstallTest, HelpersNameTheFamilysFiles) {
  UseFamily(1);
  EXPECT_EQ(GetDriverName(), "HTML");
  EXPECT_EQ(GetDriverFilePath(), GetPrinterDriverDir() + "html.drv");
  EXPECT_EQ(GetWindowsDir(), "C:\\WINDOWS\\");
  EXPECT_EQ(GetPrinterPort(), "LPT1:");
  UseFamily(2);
  EXPECT_EQ(GetDriverName(), "HTMLDriver");
  EXPECT_EQ(GetDriverFilePath(), GetPrinterDriverDir() + "htmldrv.dll");
  EXPECT_EQ(GetGpdFilePath(), GetPrinterDriverDir() + "htmldrv.gpd");
  // FileInUse is false for a missing file and for a file nobody holds. Only an unshared open makes
  // it true.
  EXPECT_FALSE(FileInUse(InstallDir + "no such file"));
  EXPECT_FALSE(FileInUse(InstallDir + "NTDriver\\rasdd.dll"));
  HeldOpen held(program + "/NTDriver/rasdd.dll");
  EXPECT_TRUE(FileInUse(InstallDir + "NTDriver\\rasdd.dll"));
  // GetShortPath returns both an existing folder and a missing path unchanged here.
  EXPECT_EQ(GetShortPath(InstallDir + "NTDriver"), InstallDir + "NTDriver");
  EXPECT_EQ(GetShortPath("C:\\missing\\x"), "C:\\missing\\x");
}

TEST_F(InstallTest, JobsPrintedToTheInstalledPrinterLandWhereTheEngineLooks) {
  for (int family : {1, 3}) {
    SCOPED_TRACE(family);
    TempMachine fresh;
    UseFamily(family);
    std::filesystem::create_directories(program + "/Spool");
    ASSERT_TRUE(Run());
    // Draws a one-page document through GDI to the installed printer.
    HDC dc = CreateDCA("WINSPOOL", "Quenlith", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "Report", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    StartPage(dc);
    PatBlt(dc, 10, 10, 100, 40, PATCOPY);
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
    auto jobs = ql::spool::Jobs("Quenlith");
    if (family == 3) {
      // Kept as printed, its spool file in the installer's Spool folder.
      ASSERT_EQ(jobs.size(), 1u);
      EXPECT_EQ(jobs[0].status, DWORD(JOB_STATUS_PRINTED));
      EXPECT_EQ(jobs[0].spoolFile.rfind(InstallDir + "Spool\\", 0), 0u) << jobs[0].spoolFile;
      EXPECT_FALSE(std::filesystem::is_empty(program + "/Spool"));
    } else {
      EXPECT_TRUE(jobs.empty()); // queued only: the job leaves the queue when printed
    }
  }
}

} // namespace
