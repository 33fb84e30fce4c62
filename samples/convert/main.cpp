// convert [--Property=value ...] OUTPUT_FOLDER
//
// Turns every printed job of the machine's spool folder into web pages in
// OUTPUT_FOLDER, in this process: the options record starts with the
// automation object's defaults, the properties named on the command line
// are set through the object's own dispatch interface, and the engine reads
// PageWidth, the prefix characters, Cancelled and WordHeadingLevel back from
// it. Prints the progress and, for each job, the path of its first page.
#include "common/DocumentNames.h"
#include "common/QLServerLocal.h"
#include "common/TextHelpers.h"
#include "engine/conversion/ConversionExport.h"
#include "engine/jobstore/JobStoreExports.h"
#include "platform/base/WinNls.h"
#include "platform/com/ComCore.h"
#include "platform/fs/HostPath.h"
#include "platform/vcl/SysUtils.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Callback for the engine's status messages, registered in main.
void PrintStatus(const char *status) {
  std::printf("  %s\n", status);
}

// The second argument is not used.
void PrintProgress(const char *document, const char *, std::int16_t page, std::int16_t total) {
  std::printf("%s: web page from printed page %d of %d\n", document, page, total);
}

// Sets one property by its name, as a late-bound client would.
bool SetProperty(TLocalQLServer &server, const std::string &name, const std::string &value) {
  // GetIDsOfNames resolves the name the way a late-bound client would; an unknown name is reported
  // and ends the run.
  std::u16string wide = ql::AnsiToWide(name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(server.GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
    std::fprintf(stderr, "convert: no property %s\n", name.c_str());
    return false;
  }
  // The value is always passed as a string; Invoke is left to convert it to the property's type.
  ql::TVariant arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = ql::BStrFromAnsi(value);
  // A property put must name its single argument DISPID_PROPERTYPUT, as the dispatch convention
  // requires.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS dp{&arg, &put, 1, 1};
  HRESULT hr = server.Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr,
                             nullptr, nullptr);
  if (FAILED(hr)) {
    std::fprintf(stderr, "convert: cannot set %s to %s: %s\n", name.c_str(), value.c_str(),
                 OleErrorText(hr).c_str());
    return false;
  }
  return true;
}

std::vector<std::string> PrintedJobs() {
  // The first call, with no buffer, returns the size needed; zero or less means there are no jobs.
  std::int32_t size = GetPrintedJobs(nullptr, 0);
  if (size <= 0)
    return {};
  // One extra zeroed byte keeps the text terminated even when the second call fills all size
  // bytes.
  std::vector<char> buffer(size_t(size) + 1, 0);
  GetPrintedJobs(buffer.data(), size);
  std::vector<std::string> jobs;
  std::string list = buffer.data();
  // Splits on CR LF and skips empty entries; a last name without CR LF is still taken, so "a\r\nb"
  // gives "a" (pos 0, end 1) and then "b" (pos 3, end 4).
  for (size_t pos = 0; pos < list.size();) {
    size_t end = list.find("\r\n", pos);
    if (end == std::string::npos)
      end = list.size();
    if (end > pos)
      jobs.push_back(list.substr(pos, end - pos));
    pos = end + 2;
  }
  return jobs;
}

// Converts one job; the host path of its first page, or empty on failure.
std::string ConvertJob(TLocalQLServer &server, const std::string &job) {
  std::int32_t pages = 0;
  // The document name comes back length-prefixed: name[0] holds the length and the characters
  // follow, and 255 is the largest length that byte can hold.
  unsigned char name[256] = {0};
  std::int16_t info = ExtractPrintedJobInfo(&pages, name, 255, job.c_str());
  if (info != 0) {
    std::fprintf(stderr, "convert: %s: job information code %d\n", job.c_str(), info);
    return {};
  }
  // Works on a copy, so per-job fields do not change the server's options for the next job.
  TConversionOptions options = server.Options;
  SetShortText(options.PrintedJobName, job);
  SetShortText(options.DocumentName, std::string(reinterpret_cast<char *>(name + 1), name[0]));
  options.PageCount = std::int16_t(pages);
  std::int16_t result = ConvertPrintedJobToHTML(options, -1, -1, nullptr, &server);
  // A nonzero conversion result is only reported: the path is still returned, and only a
  // job-information failure counts as a failure.
  if (result != 0)
    std::fprintf(stderr, "convert: %s: result code %d\n", job.c_str(), result);
  std::string folder = ShortTextToString(options.OutputFolder);
  CollapseDoubleSeparators(folder);
  std::string document = ShortTextToString(options.DocumentName);
  // The first page's path is built from the output folder, the document's folder, the HTML file
  // name and the extension, then returned as a host path.
  return ql::ToHostPath(folder + MakeDocumentFolderName(document) + "\\" +
                        ShortTextToString(options.HtmlFilename) +
                        ShortTextToString(options.HtmlExtension));
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::pair<std::string, std::string>> properties;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An argument "--Name=value" becomes a property; one that starts with -- but has no = is taken
    // as the output folder.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      size_t eq = arg.find('=');
      properties.emplace_back(arg.substr(2, eq - 2), arg.substr(eq + 1));
    } else if (output.empty()) {
      output = arg;
    } else {
      // A second positional argument clears output, which leads to the usage message.
      output.clear();
      break;
    }
  }
  if (output.empty()) {
    std::fprintf(stderr, "usage: convert [--Property=value ...] OUTPUT_FOLDER\n");
    return 2;
  }
  // A host path starting with / is turned into its Windows form.
  if (output[0] == '/')
    output = ql::ToWindowsPath(output);
  // ConvertJob appends directly to the folder, so the folder must end with a separator.
  if (output.back() != '\\' && output.back() != '/')
    output += '\\';

  ql::ComPtr<TLocalQLServer> server = ql::ComPtr<TLocalQLServer>::Attach(new TLocalQLServer);
  SetShortText(server->Options.OutputFolder, output);
  // Any property that cannot be set ends the run with status 2, before any conversion starts.
  for (const auto &[name, value] : properties)
    if (!SetProperty(*server, name, value))
      return 2;
  std::uint32_t status = RegisterConversionStatusProc(&PrintStatus);
  std::uint32_t progress = RegisterConversionProgressProc(&PrintProgress);
  // The engine is given the registration ids, not the functions themselves.
  server->Options.OnConversionStatus = status;
  server->Options.OnConversionProgress = progress;

  int failures = 0;
  try {
    ScanForPrintedJobs();
    std::vector<std::string> jobs = PrintedJobs();
    if (jobs.empty())
      std::printf("No printed jobs.\n");
    for (const std::string &job : jobs) {
      std::string first = ConvertJob(*server, job);
      if (first.empty())
        ++failures;
      else
        std::printf("%s\n", first.c_str());
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "convert: %s\n", e.what());
    // An exception ends the loop, and the remaining jobs are not converted.
    failures = 1;
  }
  // Reached on both the normal and the exception path, so both callbacks are released.
  ReleaseConversionProc(status);
  ReleaseConversionProc(progress);
  // The exit status is 0 when every job converted and 1 otherwise; usage and property errors have
  // already returned 2.
  return failures ? 1 : 0;
}
