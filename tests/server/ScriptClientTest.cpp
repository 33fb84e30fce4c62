// The Python client and the sample scripts, run as a script user runs them.
#include "tests/server/ServerClient.h"

#include "server/EngineExports.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

// Result of one shell command. status is -1 when popen fails or the child did not exit normally,
// and output holds both streams because Run appends 2>&1.
struct TRun {
  int status = -1;
  std::string output; // stdout and stderr
};

// Wraps text in single quotes for the shell. Each embedded quote becomes '\'', which closes the
// quote, adds an escaped quote and reopens it. For example, it's becomes 'it'\''s', so any text
// reaches the program as one unchanged word.
std::string Quoted(const std::string &text) {
  std::string q = "'";
  for (char c : text)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

#ifndef QL_PYTHON_PRELOAD
// An empty default makes the command start with the PYTHONPATH assignment. A build may define this
// macro to put more assignments in front of it.
#define QL_PYTHON_PRELOAD ""
#endif

// Runs the command through the shell with PYTHONPATH set to the client package, and reads the
// merged output in 4096-byte chunks until end of file. Reading everything before pclose means the
// child never blocks on a full pipe while pclose waits for it.
TRun Run(const std::string &command) {
  TRun run;
  const std::string line = std::string(QL_PYTHON_PRELOAD) +
                           " PYTHONPATH=" + Quoted(QL_PYTHON_PATH) + " " + command + " 2>&1";
  FILE *pipe = popen(line.c_str(), "r");
  if (!pipe)
    return run;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.output.append(buffer.data(), n);
  int status = pclose(pipe);
  // pclose returns a wait status. Only a normal exit yields its code; a signal gives -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The arguments are passed on unquoted, so a caller must quote each one that may hold spaces, as
// the tests do with Quoted.
TRun Sample(const std::string &name, const std::string &arguments = "") {
  return Run("python3 " + Quoted(std::string(QL_SAMPLES_DIR) + "/" + name) + " " + arguments);
}

// The program is run with sys.argv[1] set to argument, when one is given.
TRun Python(const std::string &program, const std::string &argument = "") {
  // An empty argument means that no argument is passed, so an empty string cannot be given as
  // sys.argv[1].
  return Run("python3 -c " + Quoted(program) + (argument.empty() ? "" : " " + Quoted(argument)));
}

// The last line that is a host path.
std::string LastPath(const std::string &output) {
  // Walks the output line by line. A line counts when it starts with '/', and each later match
  // replaces the earlier one. A last line with no newline is still checked, because npos takes the
  // rest of the text. With no match, the result is empty.
  std::string found;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line[0] == '/')
      found = line;
    at = end == std::string::npos ? output.size() : end + 1;
  }
  return found;
}

using ScriptClient = ServerFixture;
using SampleScripts = ConversionFixture;

} // namespace

// The script checks the defaults and how writes are adjusted on read-back: AddFrames 257 reads 1,
// KernPercentage 70000 reads 4464 while -1 stays -1, TurnTextToImages 2 reads 0 and 5 reads 1. It
// also checks that a 300-character HomeURL reads back as 255 characters, and that lookups of jobs
// that do not exist answer plain values. An unknown name raises AttributeError, while a write to a
// read-only property and a second sink raise ComError with set codes. Finally, a ProgID in other
// letter case still creates an object.
TEST_F(ScriptClient, LateBindingPropertiesMethodsErrorsAndEvents) {
  TRun run = Python(R"(
import quenlith
s = quenlith.Dispatch("Quenlith.QLServer")
assert (s.AddFrames, s.HtmlExtension, s.htmlfilename, s.KernPercentage) == (1, ".htm", "index", 10)
for name, written, read in [("AddFrames", 257, 1), ("KernPercentage", 70000, 4464),
                            ("KernPercentage", -1, -1), ("TurnTextToImages", 1, 1),
                            ("TurnTextToImages", 2, 0), ("TurnTextToImages", 1, 1),
                            ("TurnTextToImages", 5, 1)]:
    setattr(s, name, written)
    assert getattr(s, name) == read, (name, written, getattr(s, name))
s.HomeURL = "h" * 300
assert s.HomeURL == "h" * 255
assert s.GetLastPrintedJob() == "none"
assert s.ExtractPrintedJobInfo(5, "x", "C:\\no\\job") == (300, 0, "unknown")
assert s.ConvertPrintedJobToHTML("C:\\no\\job", 0, 0) == 300
assert s.GetPublishedDocFolder("C:\\no\\job") == "/"
try:
    s.NoSuchMember
    raise SystemExit("no error for an unknown name")
except AttributeError:
    pass
try:
    s.PrintedJobCount = 1
    raise SystemExit("a read-only property was written")
except quenlith.ComError as e:
    assert e.hresult == 0x80020003, hex(e.hresult)
class Sink:
    pass
c = s.connect(Sink())
try:
    s.connect(Sink())
    raise SystemExit("a second sink was connected")
except quenlith.ComError as e:
    assert e.hresult == 0x80040202, hex(e.hresult)
c.close()
other = quenlith.Dispatch("quenlith.qlserver")
assert other.AddFrames == 1  # its own settings
print("ok")
)");
  // Any failed assert or SystemExit carrying a message gives a nonzero status, and the output then
  // shows which check failed.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ok"), std::string::npos) << run.output;
  // Once the script's process has exited, no server for this machine may still run.
  EXPECT_TRUE(ServerEnds(machine.path())); // the script's objects went with it
}

// Paths cross between host and machine whole, or not at all.
TEST_F(ScriptClient, PathsKeepTheirCharactersOrAreRefused) {
  // windows_path maps a host path onto the Z: drive and host_path maps it back. A character
  // missing from code page 1252 is refused with ValueError instead of being changed.
  TRun run = Python("import quenlith\n"
                    "w = quenlith.windows_path('/tmp/Caf\u00e9')\n"
                    "print(w)\n"
                    "print(quenlith.host_path(w))\n"
                    "try:\n"
                    "    quenlith.windows_path('/tmp/Ond\u0159ej')\n"
                    "except ValueError as e:\n"
                    "    print('refused:', e)\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // é round-trips as the UTF-8 bytes C3 A9. The literal is split after "\xC5\x99" because the
  // following 'e' is a hex digit and would otherwise extend the escape.
  EXPECT_EQ(run.output, "Z:\\tmp\\Caf\xC3\xA9\n/tmp/Caf\xC3\xA9\nrefused: \"/tmp/Ond\xC5\x99" "ej\" "
                        "holds \"\xC5\x99\" (U+0159), which the Windows code page 1252 lacks\n");
}

TEST_F(ScriptClient, AFailedPrintRunReachesTheScriptWithItsCodeAndFiles) {
  // When the engine exports no PrintFiles, the print run cannot happen and the test is skipped.
  if (!Engine().PrintFiles)
    GTEST_SKIP() << "the engine library has no PrintFiles export (no print run built)";
  // The failed run reaches Python as ComError. Its description is the file list exactly as it was
  // passed, including the CRLF.
  TRun run = Python(R"(
import os, tempfile
import quenlith
# A file that exists but that nothing can print (no class, no print verb);
# a missing file would be passed over without failing the run.
path = os.path.join(tempfile.mkdtemp(), "notes.unprintable")
open(path, "w").write("no program prints this")
s = quenlith.Dispatch("Quenlith.QLServer")
try:
    s.PrintFiles(0, path + "\r\n", 0)
    raise SystemExit("the print run did not fail")
except quenlith.ComError as e:
    assert e.hresult == 0x80040266, hex(e.hresult)
    assert e.description == path + "\r\n", repr(e.description)
print("ok")
)");
  EXPECT_EQ(run.status, 0) << run.output;
}

// A handler that raises fails the event, which ends the walk or the
// conversion; a call from a thread other than the object's fails at once.
TEST_F(SampleScripts, AHandlerThatRaisesFailsItsEventAndAnotherThreadIsRefused) {
  // Adds a one-page job to the fixture's three-page one, which is why the scan reports 2.
  PrintSample(1);
  // A raising walk handler stops the walk after one event. A raising progress handler makes the
  // conversion return 600, and a quiet one lets it return 0. A call from a daemon thread must fail
  // with a code; if it is still running after 30 seconds, os._exit(3) ends the script instead of
  // hanging the test.
  TRun run = Python(R"(
import os, sys, threading
import quenlith
s = quenlith.Dispatch("Quenlith.QLServer")
assert s.ScanForPrintedJobs() == 2
s.OutputFolder = sys.argv[1]
class Walk:
    events = 0
    def EnumPrintedJob(self, job):
        Walk.events += 1
        raise RuntimeError("this handler fails")
with s.connect(Walk()):
    s.EnumPrintedJobs()
assert Walk.events == 1, Walk.events
class Progress:
    def __init__(self, fails):
        self.fails = fails
    def ConversionJobProgress(self, document, folder, page, pages):
        if self.fails:
            raise RuntimeError("this handler fails")
job = s.GetLastPrintedJob()
for fails, result in [(True, 600), (False, 0)]:
    with s.connect(Progress(fails)):
        assert s.ConvertPrintedJobToHTML(job, 0, 0) == result, fails
answers = []
def read():
    try:
        answers.append(s.AddFrames)
    except quenlith.ComError as e:
        answers.append(hex(e.hresult))
thread = threading.Thread(target=read, daemon=True)
thread.start()
thread.join(30)
if thread.is_alive():
    print("the call from another thread hangs")
    os._exit(3)
assert answers == ["0x8001010e"], answers
assert s.AddFrames == 1  # its own thread is still served
print("ok")
)",
                    outputText);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ok"), std::string::npos) << run.output;
}

// A handler that answers each EnumPrintedJob with a new EnumPrintedJobs
// nests until the limit ends the walk; neither the script nor the server
// goes down.
TEST_F(SampleScripts, AHandlerThatNestsWithoutEndIsStoppedAtTheLimit) {
  // Each event starts a new walk, so depth rises until the server's limit ends the chain. The
  // assert allows any depth from 2 to 65, and the object must still answer afterwards.
  TRun run = Python(R"(
import quenlith
s = quenlith.Dispatch("Quenlith.QLServer")
assert s.ScanForPrintedJobs() == 1
class Recursive:
    depth = 0
    def EnumPrintedJob(self, job):
        Recursive.depth += 1
        s.EnumPrintedJobs()
with s.connect(Recursive()):
    s.EnumPrintedJobs()
assert 1 < Recursive.depth <= 65, Recursive.depth
assert s.AddFrames == 1
print("ok", Recursive.depth)
)");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ok"), std::string::npos) << run.output;
}

// Once the server has gone, a member name not used before gets the error of
// the lost connection, not "no such member".
TEST_F(ScriptClient, AfterTheServerDiedAnUnusedNameGivesTheLostConnection) {
  // The server is started by hand so that the script can kill it, and its pid goes to the script
  // as sys.argv[1]. Dispatch is retried up to 500 times, 10 ms apart, while the server starts.
  // After SIGKILL, each attempt asks for a new name; an AttributeError means the server still
  // answered, so the script retries.
  const pid_t server = StartProgram(QL_SERVER_PROGRAM, {});
  TRun run = Python(R"(
import os, signal, sys, time
import quenlith
for attempt in range(500):
    try:
        s = quenlith.Dispatch("Quenlith.QLServer")
        break
    except quenlith.ComError:
        time.sleep(0.01)
assert s.AddFrames == 1
os.kill(int(sys.argv[1]), signal.SIGKILL)
for attempt in range(500):
    try:
        getattr(s, "HtmlExtension%d" % attempt)
    except AttributeError:
        time.sleep(0.01)  # the server has not gone yet
        continue
    except quenlith.ComError as e:
        assert e.hresult == 0x80010108, hex(e.hresult)
        print("ok")
        break
)",
                    std::to_string(server));
  // Reaps the killed server. If it is still there after 10 seconds, WaitProgram kills it.
  WaitProgram(server, 10);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ok"), std::string::npos) << run.output;
}

// LastPath picks the index page's path out of the output. "web page 3 of 3" matches the fixture's
// three-page job. An unknown property must exit with 1 and a message prefixed with the script's
// name.
TEST_F(SampleScripts, ConvertJobsPrintsTheIndexPageAndFailsClearlyOnAnUnknownProperty) {
  EXPECT_EQ(Sample("convert_jobs.py", "--help").status, 0);
  TRun run = Sample("convert_jobs.py",
                    "--AddFrames=1 --BuildTableOfContents=1 --output " + Quoted(output));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string index = LastPath(run.output);
  EXPECT_TRUE(std::filesystem::exists(index)) << run.output;
  EXPECT_NE(run.output.find("web page 3 of 3"), std::string::npos) << run.output;

  TRun bad = Sample("convert_jobs.py", "--NoSuchProperty=1");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("convert_jobs: "), std::string::npos) << bad.output;
}

// The first line of the list is the fixture's single job. Describing a job that does not exist, or
// deleting the same job twice, must exit with 1, and after the deletion the list is empty.
TEST_F(SampleScripts, JobsListsDescribesAndDeletes) {
  EXPECT_EQ(Sample("jobs.py", "--help").status, 0);
  TRun list = Sample("jobs.py", "list");
  ASSERT_EQ(list.status, 0) << list.output;
  std::string job = list.output.substr(0, list.output.find('\n'));
  ASSERT_FALSE(job.empty());
  TRun describe = Sample("jobs.py", "describe " + Quoted(job));
  EXPECT_EQ(describe.status, 0) << describe.output;
  EXPECT_NE(describe.output.find("3 pages of \"Quenlith Sample.doc\""), std::string::npos)
      << describe.output;
  EXPECT_EQ(Sample("jobs.py", "describe 'C:\\no\\job'").status, 1);
  EXPECT_EQ(Sample("jobs.py", "delete " + Quoted(job)).status, 0);
  EXPECT_EQ(Sample("jobs.py", "list").output, "");
  EXPECT_EQ(Sample("jobs.py", "delete " + Quoted(job)).status, 1);
}

// With --after 1, the handler cancels as web page 2 begins, so one page is kept and page 3 never
// appears. A count of 5 is past the three pages, so nothing is cancelled. A negative count is
// rejected with status 2.
TEST_F(SampleScripts, CancelConversionStopsFromItsProgressHandler) {
  EXPECT_EQ(Sample("cancel_conversion.py", "--help").status, 0);
  TRun run = Sample("cancel_conversion.py", "--after 1 --output " + Quoted(output));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("cancelled at web page 2; 1 kept"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("web page 3 of 3"), std::string::npos) << run.output;
  // Past the document's end nothing is cancelled.
  TRun all = Sample("cancel_conversion.py", "--after 5 --output " + Quoted(output));
  ASSERT_EQ(all.status, 0) << all.output;
  EXPECT_NE(all.output.find("not cancelled: all 3 web pages converted"), std::string::npos)
      << all.output;
  EXPECT_EQ(Sample("cancel_conversion.py", "--after -1").status, 2);
}

// Each sample's --help gives the first paragraph of its description whole.
TEST_F(SampleScripts, EachSampleDescribesItselfWhole) {
  // Each entry pairs a sample with the text that its description's first paragraph must end with.
  const std::pair<const char *, const char *> samples[] = {
      {"cancel_conversion.py", "once a number of web pages have begun."},
      {"convert_jobs.py", "into web pages through the Quenlith server."},
      {"jobs.py", "printed jobs through the Quenlith server."},
      {"print_and_convert.py", "then converts the jobs of the files it printed."},
  };
  for (const auto &[name, ending] : samples) {
    TRun help = Sample(name, "--help");
    EXPECT_EQ(help.status, 0) << name;
    std::string words; // the text with its line breaks undone
    // Collapses each run of whitespace into one space and drops leading whitespace, so "web\n
    // pages" matches "web pages".
    for (char c : help.output)
      if (!std::isspace(static_cast<unsigned char>(c)) || (!words.empty() && words.back() != ' '))
        words += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    EXPECT_NE(words.find(ending), std::string::npos) << name << ":\n" << help.output;
  }
}

// The sample must exit with 1 and print both the run's code and the unprintable file's path.
TEST_F(SampleScripts, PrintAndConvertReportsTheFailedFiles) {
  EXPECT_EQ(Sample("print_and_convert.py", "--help").status, 0);
  if (!Engine().PrintFiles)
    GTEST_SKIP() << "the engine library has no PrintFiles export (no print run built)";
  // A file that exists but that nothing can print; a missing file would be
  // passed over without failing the run.
  const std::string unprintable = output + "/notes.unprintable";
  std::ofstream(unprintable) << "no program prints this";
  TRun run = Sample("print_and_convert.py", unprintable);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("0x80040266"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(unprintable), std::string::npos) << run.output;
}

// A second client's print run that comes while the first's is under way is
// refused by the server; its client makes the call again once the first has
// ended, and converts its own file's job only. The second client is started
// from the first's status handler, while the server waits for that handler
// and serves other clients meanwhile.
TEST_F(SampleScripts, TwoClientsPrintingAtOnceBothFinishWithTheirOwnJobs) {
  if (!Engine().PrintFiles)
    GTEST_SKIP() << "the engine library has no PrintFiles export (no print run built)";
  // The print verbs find the print and view programs only in the product's bin folder.
  InstallPrograms();
  const std::string first = output + "/first.emf", second = output + "/second.emf";
  Metafile(first);
  Metafile(second);
  const std::string sample = std::string(QL_SAMPLES_DIR) + "/print_and_convert.py";
  // ::Run names this file's helper, because an unqualified Run would be looked up in the test
  // class first. In the first status event, the script starts the second client once; the other
  // list guards against starting it twice. It then waits up to 5 seconds, during which a refused
  // print would already have ended it. After its own run, the script collects that client's output
  // with a 120-second limit.
  TRun run = ::Run("python3 -c " + Quoted(R"(
import subprocess, sys
import quenlith
sample, first, second, output = sys.argv[1:]
s = quenlith.Dispatch("Quenlith.QLServer")
other = []
class Status:
    def PrintFileStatus(self, status):
        if other:
            return
        other.append(subprocess.Popen([sys.executable, sample, "--output", output, second],
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                      text=True))
        try:
            other[0].wait(5)  # a refusal would end it at once
        except subprocess.TimeoutExpired:
            pass
with s.connect(Status()):
    s.StartPrint()
    s.PrintFiles(0, first + "\r\n", 1)
    s.StopPrint()
text = other[0].communicate(timeout=120)[0]
print(text)
print("second client: exit status", other[0].returncode)
)") + " " + Quoted(sample) + " " + Quoted(first) + " " + Quoted(second) + " " +
                 Quoted(output));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("second client: exit status 0"), std::string::npos) << run.output;
  // The second client must have converted its own file into second/index.htm, with no trace of the
  // first file's job or the fixture's sample job.
  EXPECT_NE(run.output.find(output + "/second/index.htm"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("/first/"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Quenlith Sample"), std::string::npos) << run.output;
}
