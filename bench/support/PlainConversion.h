#pragma once
// A printed job converted in-process with the default options but the page
// decorations: no frames, navigation, home link, logo, page numbers,
// border, contents or cropping, and one web page for each printed page.
#include "common/QLServerLocal.h"
#include "common/UGlobal.h"
#include "engine/conversion/ConversionExport.h"
#include "engine/jobstore/JobStoreExports.h"
#include "platform/fs/HostPath.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct PlainConversion {
  int result = -1;                          // the conversion's result code, 0 on success
  std::vector<std::filesystem::path> pages; // the web page of each printed page, in order
};

// Converts the job (its Windows path) as document `name` into the host
// folder `out`, which it makes.
inline PlainConversion ConvertPlain(const std::string &job, const std::filesystem::path &out,
                                    const std::string &name) {
  PlainConversion done;
  std::filesystem::create_directories(out);
  std::int32_t pages = 0;
  unsigned char document[256] = {};
  ExtractPrintedJobInfo(&pages, document, 255, job.c_str());
  TLocalQLServer *server = new TLocalQLServer;
  TConversionOptions o = server->Options;
  SetShortText(o.OutputFolder, ql::ToWindowsPath(out.string()) + "\\");
  SetShortText(o.PrintedJobName, job);
  SetShortText(o.DocumentName, name);
  o.PageCount = std::int16_t(pages);
  o.AddFrames = o.CropPages = o.AddNavBarTop = o.AddNavBarBottom = o.AddHomeLink = 0;
  o.AddLogo = o.AddPageNumbers = o.AddBorder = 0;
  o.BuildTableOfContents = 0;
  o.NewWebPageEvery = 1;
  done.result = ConvertPrintedJobToHTML(o, -1, -1, nullptr, server);
  server->Release();
  // The first web page is the document's index page.
  for (int w = 1; w <= pages; ++w) {
    const std::filesystem::path page =
        out / name / (w == 1 ? "index.htm" : "index" + std::to_string(w) + ".htm");
    if (!std::filesystem::exists(page))
      break;
    done.pages.push_back(page);
  }
  return done;
}

} // namespace bench
