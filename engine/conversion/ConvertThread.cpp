/*
 * Runs one conversion of a job file into web pages. The caller builds the thread, then calls
 * CopyOptions, ReadServerSettings and Execute in that order. Convert checks the page names, makes
 * the folders, opens the job, optionally measures a crop rectangle, and groups NewWebPageEvery
 * printed pages into each web page. Each printed page is extracted to a temporary file, drawn by
 * FRender into shared body and style lists, then deleted; the web page is wrapped with head,
 * styles and navigation and saved. Status, progress, cancellation and completion go both to the
 * Events interface and to the handlers numbered in the options.
 */
#include "engine/conversion/ConvertThread.h"

#include "common/DocumentNames.h"
#include "common/QLServerTypeLib.h"
#include "common/TextHelpers.h"
#include "common/UGlobal.h"
#include "common/WebPageNames.h"
#include "engine/conversion/HtmlTemplates.h"
#include "engine/conversion/TableOfContents.h"
#include "engine/jobstore/ErrorCodes.h"
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/base/ScopeExit.h"
#include "platform/com/BStr.h"
#include "platform/com/Guid.h"
#include "platform/com/OleErrors.h"
#include "platform/com/Variant.h"
#include "platform/fs/WinFiles.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

std::string Str(int32_t n) {
  return std::to_string(n);
}

VARIANT BStrArg(const std::string &text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // The variant owns the new BSTR; the TEventArgs that holds it frees it.
  v.bstrVal = ql::BStrFromAnsi(text);
  return v;
}

VARIANT I4Arg(int32_t n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// The arguments of one event call, freed whatever the call does.
struct TEventArgs {
  // Four is the most any event here passes (progress).
  VARIANT Args[4];
  UINT Count = 0;
  ~TEventArgs() {
    for (UINT i = 0; i < Count; ++i)
      VariantClear(&Args[i]);
  }
  // Arguments are added first to last and stored last first.
  void Set(std::initializer_list<VARIANT> args) {
    // IDispatch::Invoke takes arguments last first, so {a, b, c, d} ends as Args[3]=a through
    // Args[0]=d.
    Count = UINT(args.size());
    UINT i = Count;
    for (const VARIANT &a : args)
      Args[--i] = a;
  }
};

void DeleteIfExists(const std::string &fileName) {
  if (!fileName.empty() && FileExists(fileName))
    DeleteFile(fileName);
}

// The link targets of web page W of place.WebPageCount (F the file name,
// E the extension); with frames or contents the pages are numbered from 1.
void SetLinks(TWebPagePlace &place, const std::string &F, const std::string &E,
              bool framesOrContents) {
  const int32_t W = place.WebPageNo, count = place.WebPageCount;
  const bool many = count > 1;
  // With F "page", E ".htm", three web pages and frames, page 2 gets first "./page1.htm", last
  // "./page3.htm", previous the first link and next "./page3.htm"; a single web page gets no
  // links.
  place.FirstLink = many ? (framesOrContents ? "./" + F + "1" + E : "./" + F + E) : "";
  place.LastLink = many ? "./" + F + Str(count) + E : "";
  // Page 2 points back to FirstLink because, without frames or contents, the first page is saved
  // with no number.
  place.PrevLink = W == 1 ? "" : W == 2 ? place.FirstLink : "./" + F + Str(W - 1) + E;
  place.NextLink = W < count ? "./" + F + Str(W + 1) + E : "";
}

// Every name is deleted before copying, so pictures left by a conversion with other options do not
// remain.
const char *const NavigationPictures[] = {
    "home.gif",    "smalllogo.gif", "start.gif",  "end.gif",       "back.gif",
    "forward.gif", "top.gif",       "navbar.gif", "navbarend.gif", "contents.gif"};

} // namespace

TConvertThread::TConvertThread(IDispatch *events, IQLServer *server, TRenderPageFunc render,
                               TCropPassFunc cropPass)
    : Server(server), Events(events), FRender(render), FCropPass(cropPass) {}

void TConvertThread::CopyOptions(const TConversionOptions &options) {
  CopyConversionOptions(options, Options);
}

void TConvertThread::ReadServerSettings() {
  LONG width = 0;
  OleCheck(Server->get_PageWidth(&width));
  Options.PageWidth = width;
  ql::TBStr prefix, section;
  OleCheck(Server->get_PrefixCharacters(prefix.out()));
  Options.PrefixCharacters = prefix.ansi();
  OleCheck(Server->get_PrefixSectionCharacters(section.out()));
  Options.PrefixSectionCharacters = section.ansi();
}

void TConvertThread::FireEvent(DISPID id, VARIANT *args, UINT count) {
  if (!Events)
    return;
  // No named arguments are passed, and no result or exception details are asked for; a failing
  // Invoke raises through OleCheck.
  DISPPARAMS dp{args, nullptr, count, 0};
  OleCheck(Events->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr,
                          nullptr, nullptr));
}

void TConvertThread::SetStatus(const std::string &status) {
  Status = status;
  if (Events) {
    TEventArgs a;
    a.Set({BStrArg(Status)});
    FireEvent(DISPID_ConversionJobStatus, a.Args, a.Count);
  }
  // The handler is looked up from the option's number on each call.
  if (auto proc = FindConversionStatusProc(Options.OnConversionStatus))
    proc(Status.c_str());
}

void TConvertThread::FireProgress(int32_t page) {
  const std::string folder = Options.OutputFolder + Options.DocumentName;
  if (Events) {
    TEventArgs a;
    a.Set({BStrArg(Options.DocumentName), BStrArg(folder), I4Arg(page), I4Arg(Options.PageCount)});
    FireEvent(DISPID_ConversionJobProgress, a.Args, a.Count);
  }
  if (auto proc = FindConversionProgressProc(Options.OnConversionProgress))
    proc(Options.DocumentName.c_str(), folder.c_str(), int16_t(page), int16_t(Options.PageCount));
}

bool TConvertThread::CheckCancelled() {
  // The event fires first so the client can set the server's Cancelled before it is read; a
  // registered handler then overrides the server's answer.
  FireEvent(DISPID_ConversionJobCheckCancelled, nullptr, 0);
  LONG cancelled = 0;
  OleCheck(Server->get_Cancelled(&cancelled));
  Cancel = BYTE(cancelled != 0);
  if (auto proc = FindCheckCancelledProc(Options.OnCheckCancelled))
    Cancel = BYTE(proc());
  return Cancel != 0;
}

void TConvertThread::Execute() {
  // Completion also fires when Convert returns early (bad name, job not opened) or after a cancel;
  // only an exception skips it.
  Convert();
  FireEvent(DISPID_ConversionJobComplete, nullptr, 0);
  if (auto proc = FindConversionCompleteProc(Options.OnConversionComplete))
    proc();
}

void TConvertThread::PrepareNavigationPictures(const std::string &filesFolder) {
  for (const char *name : NavigationPictures)
    DeleteFileA((filesFolder + "\\" + name).c_str());
  const std::string images = GetImagesFolder();
  auto copy = [&](const char *source, const char *target) {
    // FALSE lets an existing target be overwritten.
    CopyFileA((images + source).c_str(), (filesFolder + "\\" + target).c_str(), FALSE);
  };
  if (Options.BuildTableOfContents != 0)
    copy("Contents.gif", "contents.gif");
  if (Options.AddHomeLink)
    copy("Home.gif", "home.gif");
  if (Options.AddLogo)
    copy("SmallLogo.gif", "smalllogo.gif");
  if (Options.AddNavBarTop || Options.AddNavBarBottom) {
    copy("Start.gif", "start.gif");
    copy("End.gif", "end.gif");
    copy("Back.gif", "back.gif");
    copy("Forward.gif", "forward.gif");
    copy("Top.gif", "top.gif");
    copy("NavBar.gif", "navbar.gif");
    copy("NavBarEnd.gif", "navbarend.gif");
  }
}

void TConvertThread::AddNavigationStyles(TStringList &styles, int32_t maxWidth, int32_t top) const {
  const bool navTop = HasTopBar();
  if (navTop || Options.AddNavBarBottom || Options.AddLogo) {
    styles.Add("");
    styles.Add(" /* Navigation Styles */");
  }
  if (navTop)
    styles.Add(" .styleNavBarTop{position:absolute;left:0px;top:2px}");
  if (Options.AddNavBarTop) {
    styles.Add(" .nb{position:absolute;left:0px;top:0px}");
    // The end piece sits after the widest page, moved 20 pixels with a border: maxWidth 800 gives
    // left:820px.
    styles.Add(" .nbe{position:absolute;left:" + Str(maxWidth + (Options.AddBorder ? 20 : 0)) +
               "px;top:0px}");
  }
  if (Options.AddNavBarBottom || Options.AddLogo)
    styles.Add(" .styleNavBarBot{position:absolute;left:0px;top:" + Str(top) + "px}");
}

void TConvertThread::Convert() {
  // The web page names are joined to the document folder as they are: a
  // path in them would write outside it.
  if (!WebPageNamesProblem(Options.HtmlFilename, Options.HtmlExtension).empty()) {
    // This returns before any folder is made or any file is touched.
    ResultCode = ERR_BAD_PAGE_NAME;
    return;
  }
  // A web page must hold at least one printed page; below that the page
  // count would divide by zero or the loop never end.
  if (Options.NewWebPageEvery < 1)
    Options.NewWebPageEvery = 1;
  const std::string &F = Options.HtmlFilename;
  const std::string &E = Options.HtmlExtension;

  CollapseDoubleSeparators(Options.OutputFolder);
  const std::string folderName = MakeDocumentFolderName(Options.DocumentName);
  const std::string docFolder = Options.OutputFolder + folderName;
  // With a flat structure the pictures sit in the document folder itself, and links need no
  // subfolder (linkFolder is empty).
  const std::string filesFolder =
      Options.FlatFolderStructure ? docFolder : docFolder + "\\" + folderName + "_Files";
  const std::string linkFolder = Options.FlatFolderStructure ? std::string() : folderName;
  if (!DirectoryExists(docFolder))
    CreateDir(docFolder);
  if (!Options.FlatFolderStructure)
    CreateDir(filesFolder);
  // Frames need a contents page. Type 3 builds the contents from prefix characters, so without
  // them it falls back to 1.
  if (Options.AddFrames && Options.BuildTableOfContents == 0)
    Options.BuildTableOfContents = 1;
  if (Options.BuildTableOfContents == 3 && Options.PrefixCharacters.empty())
    Options.BuildTableOfContents = 1;
  PrepareNavigationPictures(filesFolder);

  TStringList body, styles, page;
  auto job = std::make_unique<TSpoolFile>();
  // If the job does not open, no pages are made and ResultCode is left as it is; Execute still
  // sends completion.
  if (!job->Open(Options.PrintedJobName))
    return;
  // Closes the job on every exit, exceptions included.
  ql::ScopeExit closer([&job] { job->Close(); });

  const bool tocFromSpool =
      Options.BuildTableOfContents == 1 && job->CountAllRecordsOfKind(rkHeading) > 0;
  int32_t maxWidth = 0;
  std::unique_ptr<TTableOfContents> toc;
  if (Options.FramesOrContents()) {
    toc = std::make_unique<TTableOfContents>(Server.get(), Options.AddFrames != 0, F, E);
    toc->Start();
  }
  RECT crop{-1, -1, -1, -1};
  SetStatus("Converting " + Options.DocumentName + "...");
  // The crop pass fills crop; without cropping the rectangle is all zeros.
  if (Options.CropPages)
    FCropPass(*job, Options.PageCount, Options.PageWidth, crop);
  else
    crop = RECT{0, 0, 0, 0};

  int32_t p = 1, W = 1;
  double quotient = double(Options.PageCount) / double(Options.NewWebPageEvery);
  // The count is rounded up: 10 pages every 3 gives 3.33 and so 4 web pages, while 9 every 3 gives
  // 3.
  int32_t webPageCount = int32_t(quotient) + (quotient - std::floor(quotient) > 0 ? 1 : 0);
  bool webPageBegun = false;
  // The last printed page's result; its heading names the web page in the
  // contents.
  TPageResult result;

  while (p <= Options.PageCount) {
    FirstPage = p;
    FireProgress(p);
    if (CheckCancelled())
      break;
    webPageBegun = true;
    body.Clear();
    styles.Clear();
    page.Clear();
    // The title reads, for example, "Report - page 2 of 4".
    WriteHtmlHead(&page, folderName + " - page " + Str(W) + " of " + Str(webPageCount));
    // Leaves 50 pixels for the top bar.
    int32_t top = HasTopBar() ? 50 : 0;
    // The web page's last printed page, computed without overflow for
    // every NewWebPageEvery up to the largest 32-bit value.
    const int32_t lastPage = static_cast<int32_t>(
        std::min<int64_t>(int64_t(p) + Options.NewWebPageEvery - 1, INT32_MAX));
    for (int32_t n = p; n <= lastPage; ++n) {
      if (n > Options.PageCount)
        break;
      // A cancel here ends only this web page's loop; the web page is still saved with the pages
      // done, and the check at the next web page ends the conversion.
      if (CheckCancelled())
        break;
      SetStatus("Converting " + Options.DocumentName + ", Page " + Str(n));
      TPageRequest request;
      request.Body = &body;
      request.StylesOut = &styles;
      request.Page = n;
      request.FolderName = folderName;
      request.DocFolderPath = docFolder + "\\";
      request.Border = Options.AddBorder ? 10 : 0;
      request.Top = top;
      request.CropRect = crop;
      request.Job = job.get();
      request.TocFromSpool = tocFromSpool;
      request.Options = &Options;
      // Writes the printed page to a temporary file named in request.PageFile, which is deleted
      // after rendering.
      job->ExtractPage(n, !Options.CropPages, request.PageFile);
      // Cleared so that a page without a heading does not keep the previous page's heading.
      result.Heading.clear();
      FRender(request, result);
      // Each page overwrites the code, so the value returned is that of the last page rendered.
      ResultCode = result.Code;
      DeleteIfExists(request.PageFile);
      if (Options.BuildTableOfContents == 3)
        toc->AddTocEntriesFromHeadings(result.Heading, n, W);
      maxWidth = std::max<int32_t>(maxWidth, result.Extent.x);
      // Each page moves the next one down by its height less 9, plus 29 with a border: a height of
      // 1000 with a border adds 1020.
      top += result.Extent.y - 9 + (Options.AddBorder ? 29 : 0);
    }

    TWebPagePlace place;
    place.Width = maxWidth;
    place.FolderName = linkFolder;
    place.WebPageNo = W;
    place.WebPageCount = webPageCount;
    SetLinks(place, F, E, Options.FramesOrContents());
    AddNavigationStyles(styles, maxWidth, top);
    page.Add("<STYLE TYPE=\"text/css\">");
    page.Add("<!--");
    AppendStrings(&page, &styles);
    page.Add("-->");
    page.Add("</STYLE>");
    page.Add("");
    WriteHtmlBodyTop(&page, Options, place);
    AppendStrings(&page, &body);
    WriteHtmlBodyBottom(&page, Options, place);
    if (Options.FramesOrContents()) {
      // With frames or contents every web page is numbered, as in page1.htm and page2.htm.
      SaveHtmlLines(page, docFolder + "\\" + F + Str(W) + E);
      if (tocFromSpool) {
        // Entries come from the heading records of each printed page of this web page. Without
        // such records, types 1 and 2 add one entry per web page from the last printed page's
        // heading.
        for (int32_t n = p; n <= lastPage && n <= Options.PageCount; ++n)
          toc->AddTocEntriesFromSpool(*job, n, W);
      } else if (Options.BuildTableOfContents != 3) {
        toc->AddPageEntry(result.Heading, W, Options.BuildTableOfContents);
      }
    } else {
      // Without frames or contents the first web page has no number (page.htm), and later ones are
      // page2.htm and so on.
      SaveHtmlLines(page, docFolder + "\\" + F + (W == 1 ? std::string() : Str(W)) + E);
    }
    // The next web page starts after this one's last printed page; past
    // PageCount the loop ends (PageCount is a 16-bit count, so the step
    // never overflows).
    if (lastPage >= Options.PageCount)
      break;
    p = lastPage + 1;
    ++W;
  }

  if (toc) {
    TContentsEnd end;
    end.DocFolder = docFolder;
    // The title stays empty when no web page was begun, that is, after a cancel before the first
    // page or when PageCount is below 1.
    end.Title = webPageBegun ? folderName : std::string();
    end.FolderName = linkFolder;
    end.MaxWidth = maxWidth;
    end.WebPageCount = webPageCount;
    end.WebPageBegun = webPageBegun;
    end.Options = &Options;
    toc->Finish(end);
  }
}
