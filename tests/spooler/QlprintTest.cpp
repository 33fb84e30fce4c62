/*
 * Runs the print tool built at QLPRINT_PATH as a child process and checks its exit status, its
 * merged output and what it leaves on the machine. Qlprint builds a shell command with an optional
 * environment prefix and standard error joined to standard output, MakeMetafile draws a small
 * enhanced metafile page on disk, and SpoolFiles lists spool files in a folder. The tests cover
 * printing pages as one job and listing the queue, refusing pages drawn only in EMF+, messages for
 * bad arguments and machine folders, and which printer takes a job when none is named.
 */
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/registry/WinRegistry.h"
#include "platform/spooler/WinSpool.h"
#include "tests/fixtures/EmfPlusPage.h"
#include "tests/support/TempMachine.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct Output {
  int status = -1;
  std::string text;
};

// popen runs the line through the shell, so an environment assignment in front applies to this run
// only and 2>&1 merges errors into the text read.
Output Qlprint(const std::string &args, const std::string &environment = "") {
  Output out;
  std::string command = environment + " " + std::string(QLPRINT_PATH) + " " + args + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe))
    out.text += buffer;
  int status = pipe ? pclose(pipe) : -1;
  // The status is -1 when the pipe could not be opened or the child did not exit normally;
  // otherwise it is the exit code.
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

void MakeMetafile(const std::string &hostPath, int shade) {
  // Metafile frames are in hundredths of a millimetre, so this frame is 210 by 297 mm.
  RECT frame{0, 0, 21000, 29700};
  HDC dc = CreateEnhMetaFileA(nullptr, hostPath.c_str(), &frame, nullptr);
  ASSERT_NE(dc, nullptr);
  // The shade widens the rectangle so that pages differ.
  PatBlt(dc, 10, 10, 100 + shade, 50, PATCOPY);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  ASSERT_NE(emf, nullptr);
  // Only the handle is released; the metafile file on disk stays for the tool to read.
  DeleteEnhMetaFile(emf);
}

std::vector<std::string> SpoolFiles(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (dirent *e = readdir(dir))
      if (std::strstr(e->d_name, ".SPL"))
        names.push_back(folder + "/" + e->d_name);
    closedir(dir);
  }
  return names;
}

TEST(Qlprint, PrintsMetafilesAsOneJobAndListsTheQueue) {
  TempMachine machine;
  std::string spool = machine.scratch() + "/Spool";
  Output add = Qlprint("--add-printer Quenlith --spool-folder " + spool);
  ASSERT_EQ(add.status, 0) << add.text;
  MakeMetafile(machine.scratch() + "/page1.emf", 1);
  MakeMetafile(machine.scratch() + "/page2.emf", 2);
  Output print = Qlprint(machine.scratch() + "/page1.emf " + machine.scratch() + "/page2.emf");
  ASSERT_EQ(print.status, 0) << print.text;
  auto files = SpoolFiles(spool);
  // A single spool file shows that the two metafiles went out as one job.
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  std::vector<BYTE> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD headerSize = 0;
  std::memcpy(&headerSize, data.data() + 4, 4);
  int pages = 0;
  for (size_t pos = headerSize; pos + 8 <= data.size();) {
    DWORD type, size;
    std::memcpy(&type, &data[pos], 4);
    std::memcpy(&size, &data[pos + 4], 4);
    // Counts the page records, type 0xC, as in the spool layout PrinterDcTest walks.
    pages += type == 0xC;
    pos += 8 + size;
  }
  EXPECT_EQ(pages, 2);
  auto jobs = ql::spool::Jobs("Quenlith");
  ASSERT_EQ(jobs.size(), 1u);
  // The job is named after the first file's base name.
  EXPECT_EQ(jobs[0].document, "page1.emf");
  EXPECT_EQ(jobs[0].status, DWORD(JOB_STATUS_PRINTED));
  Output list = Qlprint("-l");
  EXPECT_EQ(list.status, 0);
  // The listing shows status, page count and document in fixed columns.
  EXPECT_NE(list.text.find("printed    2      page1.emf"), std::string::npos) << list.text;

  // The shell's verbs for metafiles run the tool.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "emffile\\shell\\printto\\command", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char command[512];
  DWORD size = sizeof command;
  ASSERT_EQ(
      RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(command), &size),
      ERROR_SUCCESS);
  RegCloseKey(key);
  // The printto verb passes the printer with -P and the file after "--".
  EXPECT_NE(std::string(command).find("-P \"%2\" -- \"%1\""), std::string::npos);
}

// A page drawn only in EMF+ records would print blank: the job is refused
// with the reason and nothing is spooled; a dual page prints.
TEST(Qlprint, APageDrawnOnlyInEmfPlusIsRefused) {
  TempMachine machine;
  const std::string spool = machine.scratch() + "/Spool";
  ASSERT_EQ(Qlprint("--add-printer Quenlith --spool-folder " + spool).status, 0);
  const std::string plus = machine.scratch() + "/plus.emf", dual = machine.scratch() + "/dual.emf";
  DeleteEnhMetaFile(fixtures::MakeEmfPlusPage(false, plus.c_str()));
  DeleteEnhMetaFile(fixtures::MakeEmfPlusPage(true, dual.c_str()));
  // The dual page comes first, yet the whole job is refused because of the EMF+-only page after
  // it.
  Output refused = Qlprint(dual + " " + plus);
  EXPECT_EQ(refused.status, 1);
  // The output is exactly one line naming the refused file and the reason.
  EXPECT_EQ(refused.text, "qlprint: " + plus +
                              ": the metafile draws only in EMF+ records, which are not played "
                              "here\n");
  EXPECT_TRUE(SpoolFiles(spool).empty());
  Output printed = Qlprint(dual);
  EXPECT_EQ(printed.status, 0) << printed.text;
  EXPECT_EQ(SpoolFiles(spool).size(), 1u);
}

TEST(Qlprint, AMissingPrinterOrFileIsAClearError) {
  TempMachine machine;
  MakeMetafile(machine.scratch() + "/page.emf", 0);
  Output none = Qlprint(machine.scratch() + "/page.emf"); // the product's printer is not there
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.text.find("printer \"Quenlith\" does not exist"), std::string::npos) << none.text;
  Output missing = Qlprint("-P Nobody " + machine.scratch() + "/page.emf");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.text.find("printer \"Nobody\" does not exist"), std::string::npos);
  // A printer added with no spool folder; the missing file then fails without queueing a job.
  ASSERT_EQ(Qlprint("--add-printer Web").status, 0);
  Output bad = Qlprint("-P Web " + machine.scratch() + "/nothing.emf");
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(ql::spool::Jobs("Web").empty());
}

TEST(Qlprint, SaysWhatIsWrongAndHowToMendIt) {
  TempMachine machine;
  MakeMetafile(machine.scratch() + "/page.emf", 0);
  std::ofstream(machine.scratch() + "/notes.emf") << "not a metafile";
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  const std::string page = machine.scratch() + "/page.emf";
  // Cases run in order and depend on one another: the first runs with no printer, one adds "Web",
  // the next add of it fails, and the "Nobody" case then lists "Web".
  const Case cases[] = {
      {page, 1,
       "printer \"Quenlith\" does not exist; the machine folder " + machine.path() +
           " has no printer: add one with qlprint --add-printer \"Quenlith\""},
      {"-P", 2, "qlprint: -P needs a printer name"},
      {"-x " + page, 2, "qlprint: unknown option -x"},
      {"", 2, "qlprint: no metafiles to print"},
      {"-l " + page, 2, "qlprint: -l takes no files"},
      {"--spool-folder /tmp " + page, 2, "qlprint: --spool-folder belongs to --add-printer"},
      {"--add-printer Web --spool-folder /proc/nope", 1,
       "qlprint: cannot add printer \"Web\": spool folder /proc/nope cannot be created: "},
      {"--add-printer Web", 0, "printer \"Web\" added"},
      {"--add-printer Web", 1,
       "qlprint: cannot add printer \"Web\": The printer already exists. (error 1802)"},
      {"-P Web " + machine.scratch() + "/nothing.emf", 1, "nothing.emf: No such file or directory"},
      {"-P Web " + machine.scratch() + "/notes.emf", 1, "notes.emf: not an enhanced metafile"},
      {"-P Nobody " + page, 1,
       "printer \"Nobody\" does not exist; the machine's printers: \"Web\""},
      {"--help", 0, "usage: qlprint [-P PRINTER]"},
      {"--version", 0, "qlprint "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    Output run = Qlprint(c.args);
    EXPECT_EQ(run.status, c.status) << run.text;
    EXPECT_NE(run.text.find(c.message), std::string::npos) << run.text;
  }
  // None of the failing runs left a job on the printer.
  EXPECT_EQ(ql::spool::Jobs("Web").size(), 0u);
  // "--" ends the options: a file may start with a dash.
  std::rename(page.c_str(), (machine.scratch() + "/-page.emf").c_str());
  Output dashed = Qlprint("-P Web -- " + machine.scratch() + "/-page.emf");
  EXPECT_EQ(dashed.status, 0) << dashed.text;
  EXPECT_NE(Qlprint("-P Web -l").text.find("printed    1      -page.emf"), std::string::npos);
}

TEST(Qlprint, SaysWhatIsWrongWithTheMachineFolder) {
  TempMachine machine;
  const std::string file = machine.scratch() + "/file";
  std::ofstream(file) << "x";
  // QL_MACHINE names the machine folder; here it points at a plain file.
  Output onFile = Qlprint("-l", "QL_MACHINE=" + file);
  EXPECT_EQ(onFile.status, 1);
  EXPECT_NE(
      onFile.text.find("qlprint: machine folder QL_MACHINE=" + file + " is a file, not a folder"),
      std::string::npos)
      << onFile.text;
  const std::string missing = machine.scratch() + "/missing";
  Output list = Qlprint("-l", "QL_MACHINE=" + missing);
  EXPECT_EQ(list.status, 1);
  EXPECT_NE(list.text.find("machine folder QL_MACHINE=" + missing + " does not exist"),
            std::string::npos)
      << list.text;
  // Neither the registry file nor the folder was created by the failed listing.
  EXPECT_FALSE(std::ifstream(missing + "/registry").good());
  EXPECT_NE(access(missing.c_str(), F_OK), 0); // listing made no machine folder
}

// Without -P the job goes to the product's printer, whichever printer the
// machine has as its default, and follows the product key's printer name.
TEST(Qlprint, WithoutAPrinterItPrintsToTheProductsPrinter) {
  TempMachine machine;
  MakeMetafile(machine.scratch() + "/page.emf", 0);
  // The first printer added becomes the machine's default, yet the job below still goes to the
  // product's printer.
  ASSERT_EQ(Qlprint("--add-printer Web").status, 0); // the first printer: the default
  ASSERT_EQ(Qlprint("--add-printer Quenlith").status, 0);
  ASSERT_EQ(Qlprint(machine.scratch() + "/page.emf").status, 0);
  EXPECT_EQ(ql::spool::Jobs("Quenlith").size(), 1u);
  EXPECT_TRUE(ql::spool::Jobs("Web").empty());

  HKEY key = nullptr;
  // A Name value under the product key makes the printer used without -P follow it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char name[] = "Web";
  ASSERT_EQ(
      RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(name), sizeof name),
      ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(Qlprint(machine.scratch() + "/page.emf").status, 0);
  // With the key naming "Web", the same command now queues its job there.
  EXPECT_EQ(ql::spool::Jobs("Web").size(), 1u);
  Output list = Qlprint("-l");
  EXPECT_NE(list.text.find("page.emf"), std::string::npos) << list.text;
}

} // namespace
