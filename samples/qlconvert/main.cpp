// qlconvert [OPTION...] [--Property=value ...] OUTPUT_FOLDER
//
// Turns every printed job of the machine's spool folder into web pages in
// OUTPUT_FOLDER, in this process: the options record starts with the
// automation object's defaults, the properties named on the command line
// are set through the object's own dispatch interface, and the engine reads
// PageWidth, the prefix characters, Cancelled and WordHeadingLevel back from
// it. Prints the progress and, for each job converted, the path of its first
// page; a job that fails is reported and the others are still converted.
#include "common/DocumentNames.h"
#include "common/QLServerLocal.h"
#include "common/TextHelpers.h"
#include "common/UGlobal.h"
#include "common/WebPageNames.h"
#include "engine/conversion/ConversionExport.h"
#include "engine/jobstore/ErrorCodes.h"
#include "engine/jobstore/JobStore.h"
#include "engine/jobstore/JobStoreExports.h"
#include "platform/base/HeapSettings.h"
#include "platform/base/Machine.h"
#include "platform/base/WinNls.h"
#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/WinRegistry.h"
#include "samples/qlconvert/ConversionProperties.h"
#include "samples/qlconvert/DeadStagingFolders.h"
#include "samples/qlconvert/OutputFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Printed after every usage error as well as by --help; it ends in a newline, so UsageError adds
// none after it.
const char kUsage[] = "usage: qlconvert [--Property=value ...] OUTPUT_FOLDER\n"
                      "       qlconvert --list-properties | --help | --version\n";

// The usage lines come first, then the text. The exit statuses it states are main's returns: 0, 1
// when a failure was counted, 2 from UsageError.
void PrintHelp() {
  std::printf("%s\n"
              "Converts every printed job of the spool folder into web pages: one folder\n"
              "per document in OUTPUT_FOLDER (created when missing), and prints the path\n"
              "of each document's first page. A document folder that qlconvert made is\n"
              "replaced as a whole; a file or folder of that name that it did not make\n"
              "is left alone and the document goes to Name-2, and two jobs of one name\n"
              "get two folders (Name, Name-2).\n\n"
              "Options:\n"
              "  --Property=value   set a conversion property (see --list-properties)\n"
              "  --list-properties  list the properties with type, default and meaning\n"
              "  -h, --help         show this help\n"
              "  --version          show the version\n"
              "  --                 end of options\n\n"
              "Spool files kept instead of made into complete jobs, or left for the next\n"
              "run because their jobs cannot be written, are named with the reason.\n\n"
              "Exit status: 0 every job converted, 1 a job failed or a spool file was\n"
              "kept or left, 2 usage error.\n"
              "The machine folder is $QL_MACHINE.\n",
              kUsage);
}

// Writes the reason and the usage to stderr and returns 2, which main returns as the exit status.
int UsageError(const std::string &what) {
  std::fprintf(stderr, "qlconvert: %s\n%s", what.c_str(), kUsage);
  return 2;
}

// The engine's texts are the system's 8-bit text; the terminal's are UTF-8.
void PrintStatus(const char *status) {
  std::printf("  %s\n", ql::AnsiToUtf8(status).c_str());
}

// Registered in main as the engine's progress callback; the unnamed second argument is not used.
void PrintProgress(const char *document, const char *, std::int16_t page, std::int16_t total) {
  std::printf("%s: web page from printed page %d of %d\n", ql::AnsiToUtf8(document).c_str(), page,
              total);
}

// The first call, with no buffer, asks for the size of the list; zero or less means no jobs. The
// buffer has one more zero byte than the engine is told of, so the text always ends.
std::vector<std::string> PrintedJobs() {
  std::int32_t size = GetPrintedJobs(nullptr, 0);
  if (size <= 0)
    return {};
  std::vector<char> buffer(size_t(size) + 1, 0);
  GetPrintedJobs(buffer.data(), size);
  std::vector<std::string> jobs;
  std::string list = buffer.data();
  // Entries are separated by CRLF, and empty ones are skipped: "A\r\n\r\nB" gives A and B. A last
  // entry without CRLF is kept because end falls back to the list's size.
  for (size_t pos = 0; pos < list.size();) {
    size_t end = list.find("\r\n", pos);
    if (end == std::string::npos)
      end = list.size();
    if (end > pos)
      jobs.push_back(list.substr(pos, end - pos));
    // Steps past the CRLF. After the last entry, pos passes the list's size and the loop ends.
    pos = end + 2;
  }
  return jobs;
}

// GetErrorString writes a length-prefixed text: the first byte is its length and the characters
// follow. Because the buffer starts zeroed, a code without text gives just " (result code N)".
std::string ResultText(std::int16_t code) {
  unsigned char text[256] = {0};
  GetErrorString(text, code);
  return std::string(reinterpret_cast<char *>(text + 1), text[0]) + " (result code " +
         std::to_string(code) + ")";
}

// The description of the thread's error information, empty when none.
std::string ErrorMessage() {
  ql::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.out()) != S_OK || !info)
    return {};
  ql::TBStr description;
  return SUCCEEDED(info->GetDescription(description.out())) ? description.ansi() : std::string();
}

// The navigation pictures the options ask the engine to copy.
std::vector<std::string> WantedPictures(const TConversionOptions &o) {
  // A table of contents or frames needs Contents.gif, and either navigation bar needs all seven
  // bar pictures.
  std::vector<std::string> names;
  if (o.BuildTableOfContents != 0 || o.AddFrames)
    names.push_back("Contents.gif");
  if (o.AddHomeLink)
    names.push_back("Home.gif");
  if (o.AddLogo)
    names.push_back("SmallLogo.gif");
  if (o.AddNavBarTop || o.AddNavBarBottom)
    for (const char *n : {"Start.gif", "End.gif", "Back.gif", "Forward.gif", "Top.gif",
                          "NavBar.gif", "NavBarEnd.gif"})
      names.push_back(n);
  return names;
}

// Pages whose navigation pictures cannot be copied show broken pictures:
// say so once, before converting.
void WarnOfMissingPictures(const TConversionOptions &options) {
  const std::string folder = GetImagesFolder();
  std::vector<std::string> missing;
  // The names are appended straight to the images folder, so that folder is taken to end with its
  // separator.
  for (const std::string &name : WantedPictures(options))
    if (GetFileAttributesA((folder + name).c_str()) == INVALID_FILE_ATTRIBUTES)
      missing.push_back(name);
  if (missing.empty())
    return;
  // Shown as a host path without trailing slashes (a lone "/" is kept), or in its Windows form
  // when it has no host path.
  std::string host = ql::ToHostPath(folder);
  while (host.size() > 1 && host.back() == '/')
    host.pop_back();
  std::string list;
  for (const std::string &name : missing)
    list += (list.empty() ? "" : ", ") + name;
  std::fprintf(stderr,
               "qlconvert: warning: navigation pictures missing in %s (%s): the web pages will "
               "show them broken; the product folder's Images folder holds them\n",
               host.empty() ? folder.c_str() : host.c_str(), list.c_str());
}

// Without the product key's Root the product's folders are not known:
// say so when no job was found.
void ExplainMissingRoot() {
  // Called only when no job was found; an empty problem means nothing is printed.
  const std::string problem = ProductKeyProblem();
  if (!problem.empty())
    std::fprintf(stderr,
                 "qlconvert: the product is not set up: %s; run setup in the program folder, "
                 "or set Root to the product folder with qlreg (see the README)\n",
                 problem.c_str());
}

// Spool files the scan kept instead of making complete jobs of them, or
// left for the next run because their jobs could not be written; the
// number told.
int ReportSpoolFileNotes(const std::vector<TSpoolFileNote> &notes) {
  // Each note is told in one of three ways: no KeptAs means it could not be kept, WriteFailed
  // means it stays for the next run, and otherwise it was kept. Reasons go through ShownMessage
  // without a staging folder, so only the drive map applies.
  for (const TSpoolFileNote &note : notes) {
    const std::string kept = ql::ToHostPath(note.KeptAs);
    const std::string where = note.KeptAs.empty() ? "it could not be kept"
                              : note.WriteFailed  ? "it stays as " + kept + " for the next run"
                                                  : "kept as " + kept;
    std::fprintf(stderr, "qlconvert: %s: %s; %s\n", ql::ToHostPath(note.SpoolFile).c_str(),
                 ShownMessage(note.Reason, {}, {}).c_str(), where.c_str());
  }
  // main adds the count to its failures, so any note makes the exit status 1.
  return int(notes.size());
}

// One converter serves the whole run, so that taken_ holds every folder name claimed so far and
// two jobs of one document name get two folders.
class Converter {
public:
  Converter(TLocalQLServer &server, std::string output)
      : server_(server), output_(std::move(output)) {}

  // Converts one job; false (reported) when it failed.
  bool Convert(const std::string &job) {
    const std::string shownJob = Shown(job);
    // The options record holds at most 255 characters of the job's path.
    if (job.size() > 255)
      return Fail(shownJob, "the job's path is too long: " + std::to_string(job.size()) +
                                " characters, at most 255");
    std::int32_t pages = 0;
    unsigned char name[256] = {0};
    // Fills the page count and the document name as a length-prefixed text of at most 255
    // characters; a nonzero result ends the job.
    std::int16_t info = ExtractPrintedJobInfo(&pages, name, 255, job.c_str());
    if (info != 0)
      return Fail(shownJob, "cannot read the job: " + ResultText(info));
    const std::string document(reinterpret_cast<char *>(name + 1), name[0]);
    // The staging folder lives until Convert returns, so it stays locked through the conversion
    // and the placing on every return path.
    StagingFolder staging(output_);
    if (!staging.ok())
      return Fail(shownJob, staging.error());
    // The trailing backslash is there because the engine writes the document folder inside this
    // folder: the pages end up in staging.path()/folderName.
    const std::string stagedWindows = ql::ToWindowsPath(staging.path()) + "\\";
    // The options record holds at most 255 characters of the folder.
    if (stagedWindows.size() > 255)
      return Fail(shownJob,
                  "the output folder's path is too long: " + std::to_string(stagedWindows.size()) +
                      " characters with the staging folder, at most 255");
    const std::string folderName = MakeDocumentFolderName(document);
    std::vector<std::string> leftAlone;
    // The name is claimed before converting and stays in taken_ even when this job then fails, so
    // a later job of that name gets "-2".
    const std::string finalFolder =
        output_ + "/" + ClaimFolderName(folderName, output_, taken_, leftAlone);

    // A copy of the server's options, so that this job's path, name and page count do not carry
    // over to the next job.
    TConversionOptions options = server_.Options;
    SetShortText(options.OutputFolder, stagedWindows);
    SetShortText(options.PrintedJobName, job);
    SetShortText(options.DocumentName, document);
    options.PageCount = std::int16_t(pages);
    std::int16_t result = 0;
    try {
      // The two -1 values are the queue timeout and the timeout. No events object is passed; the
      // server is passed so the engine can read properties back from it.
      result = ConvertPrintedJobToHTML(options, -1, -1, nullptr, &server_);
    } catch (const std::exception &e) {
      // Messages name the staged paths as the final folder's, since that is where the pages end
      // up.
      return Fail(shownJob, ShownMessage(e.what(), stagedWindows + folderName, finalFolder));
    }
    if (result != 0) {
      // An error that ended the conversion leaves its message behind.
      const std::string reason = ErrorMessage();
      if (!reason.empty())
        return Fail(shownJob, ShownMessage(reason, stagedWindows + folderName, finalFolder));
      return Fail(shownJob, ResultText(result));
    }
    // The first page's name is HtmlFilename plus HtmlExtension. A conversion that reports success
    // but wrote no such page is not placed.
    const std::string first =
        ShortTextToString(options.HtmlFilename) + ShortTextToString(options.HtmlExtension);
    const std::string staged = staging.path() + "/" + folderName;
    if (!std::filesystem::exists(staged + "/" + first))
      return Fail(shownJob, "the conversion wrote no web page");
    if (std::string error = PlaceFolder(staged, finalFolder); !error.empty())
      return Fail(shownJob, error);
    // The warnings about entries left alone come only after the pages were placed, so they name
    // the folder the pages really went to.
    for (const std::string &passed : leftAlone)
      std::fprintf(stderr,
                   "qlconvert: warning: %s/%s was not made by qlconvert and is left alone; the "
                   "web pages of \"%s\" go to %s\n",
                   output_.c_str(), passed.c_str(), ql::AnsiToUtf8(document).c_str(),
                   finalFolder.c_str());
    // Only page paths go to stdout, which main checks at the end.
    std::printf("%s/%s\n", finalFolder.c_str(), first.c_str());
    return true;
  }

private:
  static std::string Shown(const std::string &windowsPath) {
    std::string host = ql::ToHostPath(windowsPath);
    return host.empty() ? windowsPath : host;
  }

  // stdout is flushed first so that, on a shared terminal, the error follows the page paths
  // already printed.
  static bool Fail(const std::string &job, const std::string &reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "qlconvert: %s: %s\n", job.c_str(), reason.c_str());
    return false;
  }

  TLocalQLServer &server_;
  std::string output_;
  std::set<std::string> taken_;
};

} // namespace

int main(int argc, char **argv) {
  ql::KeepFreedHeapMemory();
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<std::string> positional;
  bool list = false, optionsEnded = false;
  // Anything empty, "-", not starting with '-', or after "--" is the output folder. "--Name=value"
  // splits at the first '=': "--PageWidth=80" gives PageWidth and 80. --list-properties only sets
  // a flag, so a later unknown option still fails.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      PrintHelp();
      return 0;
    } else if (arg == "--version") {
      std::printf("qlconvert %s\n", QL_VERSION);
      return 0;
    } else if (arg == "--list-properties") {
      list = true;
    } else if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      const size_t eq = arg.find('=');
      properties.emplace_back(arg.substr(2, eq - 2), arg.substr(eq + 1));
    } else {
      return UsageError("unknown option " + arg);
    }
  }
  // The product check is skipped for --list-properties, which only reads the object's defaults.
  if (std::string problem = ProductProblem(false); !list && !problem.empty()) {
    std::fprintf(stderr, "qlconvert: %s\n", problem.c_str());
    return 1;
  }
  ql::ComPtr<TLocalQLServer> server = ql::ComPtr<TLocalQLServer>::Attach(new TLocalQLServer);
  if (list) {
    ListConversionProperties(*server, stdout);
    return 0;
  }
  // Exactly one output folder is taken; the check comes after --list-properties so that listing
  // needs none.
  if (positional.size() != 1)
    return UsageError(positional.empty() ? "no output folder given"
                                         : "more than one output folder");
  // Properties are set in command-line order, and the first one refused ends the run with status
  // 2.
  for (const auto &[name, value] : properties)
    if (std::string error = SetConversionProperty(*server, name, value); !error.empty())
      return UsageError(error);
  // Checked after the properties because they may change the page name and extension.
  if (std::string problem = WebPageNamesProblem(ShortTextToString(server->Options.HtmlFilename),
                                                ShortTextToString(server->Options.HtmlExtension));
      !problem.empty())
    return UsageError(problem);

  // "out/" becomes an absolute path ending in '/', and that slash is stripped next; "/" stays as
  // it is.
  const std::string output = std::filesystem::absolute(positional[0]).lexically_normal().string();
  const std::string outputFolder =
      output.size() > 1 && output.back() == '/' ? output.substr(0, output.size() - 1) : output;
  if (std::string problem = ql::HostTextProblem(outputFolder); !problem.empty()) {
    std::fprintf(stderr, "qlconvert: the output folder %s\n", problem.c_str());
    return 1;
  }
  if (std::string error = MakeFolders(outputFolder); !error.empty()) {
    std::fprintf(stderr, "qlconvert: %s\n", error.c_str());
    return 1;
  }
  // Staging folders left by earlier runs are removed before this run makes its own.
  RemoveDeadStagingFolders(outputFolder);
  // The callbacks' identifiers go into the server's options, which each job's options record
  // copies.
  std::uint32_t status = RegisterConversionStatusProc(&PrintStatus);
  std::uint32_t progress = RegisterConversionProgressProc(&PrintProgress);
  server->Options.OnConversionStatus = status;
  server->Options.OnConversionProgress = progress;

  int failures = 0;
  try {
    std::int16_t taken = 0;
    std::vector<TSpoolFileNote> notes;
    ScanSpoolFolder(taken, &notes);
    // Flushed so that the progress printed during the scan comes before the notes on stderr.
    std::fflush(stdout);
    failures += ReportSpoolFileNotes(notes);
    std::vector<std::string> jobs = PrintedJobs();
    // With no jobs, the spool folder is named in host form and the product key is checked; without
    // notes, the exit status is 0.
    if (jobs.empty()) {
      std::string spool = ql::ToHostPath(GetSpoolFolder());
      while (spool.size() > 1 && spool.back() == '/')
        spool.pop_back();
      std::printf("No printed jobs in %s.\n",
                  spool.empty() ? GetSpoolFolder().c_str() : spool.c_str());
      ExplainMissingRoot();
    } else {
      WarnOfMissingPictures(server->Options);
    }
    // Built even when there is no job; the loop then does nothing.
    Converter converter(*server, outputFolder);
    for (const std::string &job : jobs)
      failures += converter.Convert(job) ? 0 : 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "qlconvert: %s\n", e.what());
    failures = 1;
  }
  // Released on both paths, since the catch does not return.
  ReleaseConversionProc(status);
  ReleaseConversionProc(progress);
  // The page paths are the result: output that could not be written fails.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qlconvert: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return failures ? 1 : 0;
}
