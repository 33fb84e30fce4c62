// The print run on the road a user takes: the verbs a fresh machine folder
// gets, programs that fail, and another print run on the same machine.
#include "platform/office/OfficeClasses.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellClasses.h"
#include "tests/printing/WaitFixture.h"

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct PrintVerbsTest : WaitFixture {
  // The folder that InstallPrograms fills with links to the programs; verbs registered afterwards
  // name it by full path.
  std::string bin = machine.scratch() + "/bin";

  void SetUp() override {
    // Programs the test starts inherit an environment without DISPLAY.
    unsetenv("DISPLAY");
    WaitFixture::SetUp();
  }
  void TearDown() override {
    while (PrintStarted())
      StopPrint();
    WaitFixture::TearDown();
  }
  // The product's folder holds the programs, and PATH does not.
  void InstallPrograms() {
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(QLPRINT_PATH, bin + "/qlprint");
    std::filesystem::create_symlink(QLVIEW_PATH, bin + "/qlview");
    // Setting PATH back to previousPath removes the qlprint folder that PrintingFixture put in
    // front, so the programs are reached only through bin.
    setenv("PATH", previousPath.c_str(), 1);
  }
};

bool HasDocumentClass(const std::string &file) {
  // Matches when the file's shell classes include the product's document class; the second
  // argument is passed as false.
  const auto classes = ql::ShellClassesOf(file, false);
  return std::find(classes.begin(), classes.end(), "Quenlith.Document") != classes.end();
}

} // namespace

TEST_F(PrintVerbsTest, AFileItsProgramCannotPrintFailsWithTheProgramsMessage) {
  const std::string bad = TextFile("bad.emf", "no metafile at all");
  const std::string a = Metafile("a.emf");
  std::string message;
  // The program fails on bad.emf while a.emf still prints, giving the one job; RunWithHelper
  // answers -102 and fills message.
  EXPECT_EQ(RunWithHelper(bad + "\r\n" + a + "\r\n", [] {}, &message), -102);
  // The list of failed files, an empty line, then why.
  const std::string list = bad + "\r\n\r\n" + bad + ": ";
  EXPECT_EQ(message.substr(0, list.size()), list);
  EXPECT_NE(message.find("not an enhanced metafile"), std::string::npos) << message;
  // Because an empty line ends a list, parsing the whole message yields just the failed file and
  // skips the reason after it.
  EXPECT_EQ(ParsePrintFileList(message), std::vector<std::string>{bad});
  EXPECT_EQ(JobCount(), 1);
}

TEST_F(PrintVerbsTest, AWaitEndsOnItsOwnJobAndNotOnAnotherRunsJob) {
  const std::string car = ql::ToHostPath(Metafile("car.emf"));
  int otherStatus = -1;
  std::string otherOutput;
  // While this run waits for a file that never prints, another process
  // prints a file through its own print run on the same machine folder.
  const int result = RunWithHelper(never + "\r\n", [&] {
    // Runs while this run waits on never, a file from WaitFixture, so the wait window must already
    // be up.
    ASSERT_NE(VisibleWaitWindow(), nullptr);
    // Single quotes keep the path one shell word, and 2>&1 gathers the other run's errors into
    // otherOutput.
    const std::string command = std::string(PRINT_FILES_PATH) + " '" + car + "' 2>&1";
    FILE *other = popen(command.c_str(), "r");
    char line[512];
    while (other && fgets(line, sizeof line, other))
      otherOutput += line;
    otherStatus = other ? pclose(other) : -1;
    // Escape on the wait window is what ends this run, after the other run has finished.
    PostMessageA(FindWindowA(nullptr, "Waiting..."), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(result, -102) << "the other run's job ended this run's wait";
  EXPECT_EQ(otherStatus, 0) << otherOutput;
  EXPECT_NE(otherOutput.find("1 file(s) printed"), std::string::npos) << otherOutput;
  // The one job is car.emf from the other run; never makes none.
  EXPECT_EQ(JobCount(), 1);
}

TEST_F(PrintVerbsTest, AFreshMachineFolderPrintsThroughTheInstalledProgramsByFullPath) {
  InstallPrograms();
  const std::string a = Metafile("a.emf");
  const std::string notes = TextFile("notes.txt", "plain words");
  Metafile("-l.emf");
  // A relative name that starts like an option stays a file name.
  const std::string cwd = std::filesystem::current_path();
  // Working from scratch makes the relative name -l.emf resolve to the file made above.
  std::filesystem::current_path(machine.scratch());
  StartPrint();
  int count = -1;
  std::string message;
  try {
    count = PrintFiles(nullptr, (a + "\r\n" + notes + "\r\n-l.emf\r\n").c_str(), 0, 1, 0, 1, 1,
                       nullptr);
  } catch (const EOleSysError &e) {
    message = e.Message();
  }
  StopPrint();
  std::filesystem::current_path(cwd);
  EXPECT_EQ(count, 3) << message;
  EXPECT_EQ(JobCount(), 3);
  // The verbs hold bin's full path and put -- before "%1", so a name such as -l.emf reaches the
  // program as a file and not as an option.
  EXPECT_EQ(ql::VerbCommandOf("emffile", "print"), bin + "/qlprint -- \"%1\"");
  EXPECT_EQ(ql::VerbCommandOf("emffile", "printto"), bin + "/qlprint -P \"%2\" -- \"%1\"");
  EXPECT_EQ(ql::VerbCommandOf("Quenlith.Text", "print"), bin + "/qlview --print -- \"%1\"");
}

TEST_F(PrintVerbsTest, AMissingProgramIsAnErrorThatNamesIt) {
  // PATH loses the qlprint folder and nothing is linked into bin, so the command's program cannot
  // be found.
  setenv("PATH", previousPath.c_str(), 1);
  const std::string a = Metafile("a.emf");
  std::string message;
  EXPECT_EQ(RunWithHelper(a + "\r\n", [] {}, &message), -102);
  // The message names the full path from the verb, bin + "/qlprint", although nothing is installed
  // there.
  EXPECT_EQ(message, a + "\r\n\r\n" + a + ": the program of its print command was not found: " +
                         bin + "/qlprint\r\n");
}

TEST_F(PrintVerbsTest, LibreOfficeInstalledLaterBringsTheOfficeRoad) {
  ql::RegisterDefaultVerbs();
  ql::office::RegisterInstalledApplications();
  EXPECT_FALSE(HasDocumentClass("C:\\x.doc"));
  EXPECT_TRUE(ql::office::ClassIdOf("Word.Application").empty());
  // Registration reads QL_LIBREOFFICE when called, so both registrations run again after the
  // variable names an existing program.
  setenv("QL_LIBREOFFICE", "/bin/true", 1); // installed now
  ql::RegisterDefaultVerbs();
  ql::office::RegisterInstalledApplications();
  for (const char *type : {"C:\\x.doc", "C:\\x.xls", "C:\\x.ppt", "C:\\x.rtf"})
    EXPECT_TRUE(HasDocumentClass(type)) << type;
  EXPECT_FALSE(ql::office::ClassIdOf("Word.Application").empty());
}

TEST_F(PrintVerbsTest, APrinterNameWithAQuoteArrivesAsOneArgument) {
  // The name holds quotes, a space and text like an option; one job shows it reached the program
  // whole.
  const std::string printer = "Q\" \"-l";
  ASSERT_EQ(ql::spool::AddLocalPrinter(printer, S, true), 0u);
  SetProductValue("Name", printer);
  const std::string a = Metafile("a.emf");
  EXPECT_EQ(RunWithHelper(a + "\r\n", [] {}), 1);
  EXPECT_EQ(JobCount(), 1);
}

TEST_F(PrintVerbsTest, PrintFilesRefusesNamesItCannotListAndAnswersHelpAndVersion) {
  const std::string host = machine.scratch();
  std::ofstream(host + "/a\\b.emf") << "x";
  struct Case {
    std::string arguments;
    int status;
    const char *output; // on standard output, or in the message on standard error
  } cases[] = {
      {"--version", 0, "print-files "},
      {"--help", 0, "usage: print-files"},
      {"'" + host + "/missing.emf'", 1, "missing.emf: No such file or directory"},
      {"'" + host + "/a\\b.emf'", 1, "cannot be written as a path"},
      {"\"$(printf '" + host + "/a.emf\\r\\nZ:\\\\flower.emf')\"", 1, "line break"},
  };
  // In the last case the shell's printf builds one argument whose name holds CR LF, which the
  // program refuses with a line-break message.
  for (const auto &c : cases) {
    // Standard error goes to a file so that standard output and the error message can be checked
    // apart.
    const std::string command = std::string(PRINT_FILES_PATH) + " " + c.arguments + " 2>" + host +
                                "/stderr.txt";
    FILE *run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string out;
    char line[512];
    while (fgets(line, sizeof line, run))
      out += line;
    const int status = pclose(run);
    std::ifstream errors(host + "/stderr.txt");
    const std::string err((std::istreambuf_iterator<char>(errors)), {});
    // WEXITSTATUS takes the program's exit code out of the wait status pclose returns.
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments << ": " << err;
    EXPECT_NE((c.status == 0 ? out : err).find(c.output), std::string::npos)
        << c.arguments << ": " << out << err;
  }
  // None of the cases printed anything.
  EXPECT_EQ(JobCount(), 0);
}
