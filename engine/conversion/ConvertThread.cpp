#include "engine/conversion/ConvertThread.h"

#include "common/DocumentNames.h"
#include "common/QLServerTypeLib.h"
#include "common/TextHelpers.h"
#include "common/UGlobal.h"
#include "engine/conversion/HtmlTemplates.h"
#include "engine/conversion/TableOfContents.h"
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"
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
  VARIANT v[4];
  UINT count = 0;
  ~TEventArgs() {
    for (UINT i = 0; i < count; ++i)
      VariantClear(&v[i]);
  }
  // Arguments are added first to last and stored last first.
  void Set(std::initializer_list<VARIANT> args) {
    count = UINT(args.size());
    UINT i = count;
    for (const VARIANT &a : args)
      v[--i] = a;
  }
};

void DeleteIfExists(const std::string &fileName) {
  if (!fileName.empty() && FileExists(fileName))
    DeleteFile(fileName);
}

const char *const NavigationPictures[] = {
    "home.gif",    "smalllogo.gif", "start.gif",  "end.gif",       "back.gif",
    "forward.gif", "top.gif",       "navbar.gif", "navbarend.gif", "contents.gif"};

} // namespace

TConvertThread::TConvertThread(IDispatch *events, IQLServer *server, TRenderPageFunc render,
                               TCropPassFunc cropPass)
    : Server(server), Events(events), render_(render), cropPass_(cropPass) {}

void TConvertThread::CopyOptions(const TConversionOptions &o) {
  PrintedJobName = ShortTextToString(o.PrintedJobName);
  DocumentName = ShortTextToString(o.DocumentName);
  AddFrames = o.AddFrames;
  CropPages = o.CropPages;
  AddNavBarTop = o.AddNavBarTop;
  AddHomeLink = o.AddHomeLink;
  AddPageNumbers = o.AddPageNumbers;
  AddBorder = o.AddBorder;
  AddNavBarBottom = o.AddNavBarBottom;
  AddLogo = o.AddLogo;
  NewWebPageEvery = o.NewWebPageEvery;
  HomeURL = ShortTextToString(o.HomeURL);
  OutputFolder = ShortTextToString(o.OutputFolder);
  HtmlExtension = ShortTextToString(o.HtmlExtension);
  HtmlFilename = ShortTextToString(o.HtmlFilename);
  PageCount = o.PageCount;
  JoinText = o.JoinText;
  TurnTextToImages2 = o.TurnTextToImages2;
  KernPercentage = o.KernPercentage;
  UseNetscapePalette = o.UseNetscapePalette;
  JPEGQuality = o.JPEGQuality;
  ImageType = o.ImageType;
  TurnTextToImages = o.TurnTextToImages;
  SingleBackgroundImage = o.SingleBackgroundImage;
  FlatFolderStructure = o.FlatFolderStructure;
  BuildTableOfContents = o.BuildTableOfContents;
  OnConversionComplete = o.OnConversionComplete;
  OnConversionStatus = o.OnConversionStatus;
  OnConversionProgress = o.OnConversionProgress;
  OnCheckCancelled = o.OnCheckCancelled;
}

void TConvertThread::ReadServerSettings() {
  LONG width = 0;
  OleCheck(Server->get_PageWidth(&width));
  PageWidth = width;
  ql::TBStr prefix, section;
  OleCheck(Server->get_PrefixCharacters(prefix.out()));
  PrefixCharacters = prefix.ansi();
  OleCheck(Server->get_PrefixSectionCharacters(section.out()));
  PrefixSectionCharacters = section.ansi();
}

void TConvertThread::FireEvent(DISPID id, VARIANT *args, UINT count) {
  if (!Events)
    return;
  DISPPARAMS dp{args, nullptr, count, 0};
  OleCheck(Events->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr,
                          nullptr, nullptr));
}

void TConvertThread::SetStatus(const std::string &status) {
  Status = status;
  if (Events) {
    TEventArgs a;
    a.Set({BStrArg(Status)});
    FireEvent(DISPID_ConversionJobStatus, a.v, a.count);
  }
  if (auto proc = FindConversionStatusProc(OnConversionStatus))
    proc(Status.c_str());
}

void TConvertThread::FireProgress(int32_t page) {
  const std::string folder = OutputFolder + DocumentName;
  if (Events) {
    TEventArgs a;
    a.Set({BStrArg(DocumentName), BStrArg(folder), I4Arg(page), I4Arg(PageCount)});
    FireEvent(DISPID_ConversionJobProgress, a.v, a.count);
  }
  if (auto proc = FindConversionProgressProc(OnConversionProgress))
    proc(DocumentName.c_str(), folder.c_str(), int16_t(page), int16_t(PageCount));
}

bool TConvertThread::CheckCancelled() {
  FireEvent(DISPID_ConversionJobCheckCancelled, nullptr, 0);
  LONG cancelled = 0;
  OleCheck(Server->get_Cancelled(&cancelled));
  Cancel = BYTE(cancelled != 0);
  if (auto proc = FindCheckCancelledProc(OnCheckCancelled))
    Cancel = BYTE(proc());
  return Cancel != 0;
}

void TConvertThread::Execute() {
  Convert();
  FireEvent(DISPID_ConversionJobComplete, nullptr, 0);
  if (auto proc = FindConversionCompleteProc(OnConversionComplete))
    proc();
}

void TConvertThread::PrepareNavigationPictures(const std::string &filesFolder) {
  for (const char *name : NavigationPictures)
    DeleteFileA((filesFolder + "\\" + name).c_str());
  const std::string images = GetImagesFolder();
  auto copy = [&](const char *source, const char *target) {
    CopyFileA((images + source).c_str(), (filesFolder + "\\" + target).c_str(), FALSE);
  };
  if (BuildTableOfContents != 0)
    copy("Contents.gif", "contents.gif");
  if (AddHomeLink)
    copy("Home.gif", "home.gif");
  if (AddLogo)
    copy("SmallLogo.gif", "smalllogo.gif");
  if (AddNavBarTop || AddNavBarBottom) {
    copy("Start.gif", "start.gif");
    copy("End.gif", "end.gif");
    copy("Back.gif", "back.gif");
    copy("Forward.gif", "forward.gif");
    copy("Top.gif", "top.gif");
    copy("NavBar.gif", "navbar.gif");
    copy("NavBarEnd.gif", "navbarend.gif");
  }
}

void TConvertThread::Convert() {
  // A web page must hold at least one printed page; below that the page
  // count would divide by zero or the loop never end.
  if (NewWebPageEvery < 1)
    NewWebPageEvery = 1;
  const std::string &F = HtmlFilename;
  const std::string &E = HtmlExtension;

  CollapseDoubleSeparators(OutputFolder);
  const std::string folderName = MakeDocumentFolderName(DocumentName);
  const std::string docFolder = OutputFolder + folderName;
  const std::string filesFolder =
      FlatFolderStructure ? docFolder : docFolder + "\\" + folderName + "_Files";
  const std::string linkFolder = FlatFolderStructure ? std::string() : folderName;
  if (!DirectoryExists(docFolder))
    CreateDir(docFolder);
  if (!FlatFolderStructure)
    CreateDir(filesFolder);
  if (AddFrames && BuildTableOfContents == 0)
    BuildTableOfContents = 1;
  if (BuildTableOfContents == 3 && PrefixCharacters.empty())
    BuildTableOfContents = 1;
  PrepareNavigationPictures(filesFolder);

  TStringList body, styles, page;
  auto job = std::make_unique<TSpoolFile>();
  if (!job->Open(PrintedJobName))
    return;
  struct TCloser {
    TSpoolFile &job;
    ~TCloser() { job.Close(); }
  } closer{*job};

  const bool tocFromSpool = BuildTableOfContents == 1 && job->CountAllRecordsOfKind(rkHeading) > 0;
  int32_t maxWidth = 0;
  std::unique_ptr<TTableOfContents> toc;
  if (FramesOrContents()) {
    toc = std::make_unique<TTableOfContents>(Server.get(), AddFrames != 0, F, E);
    toc->Start();
  }
  RECT crop{-1, -1, -1, -1};
  SetStatus("Converting " + DocumentName + "...");
  if (CropPages)
    cropPass_(*job, PageCount, crop);
  else
    crop = RECT{0, 0, 0, 0};

  int32_t p = 1, W = 1;
  double quotient = double(PageCount) / double(NewWebPageEvery);
  int32_t webPageCount = int32_t(quotient) + (quotient - std::floor(quotient) > 0 ? 1 : 0);
  bool webPageBegun = false;
  std::string heading;
  const TRenderOptions renderOptions{AddBorder != 0,
                                     JoinText != 0,
                                     TurnTextToImages2 != 0,
                                     KernPercentage,
                                     UseNetscapePalette != 0,
                                     JPEGQuality,
                                     ImageType,
                                     CropPages != 0,
                                     TurnTextToImages != 0,
                                     SingleBackgroundImage != 0};
  const bool navTop = AddNavBarTop || AddHomeLink || AddPageNumbers;

  while (p <= PageCount) {
    FirstPage = p;
    FireProgress(p);
    if (CheckCancelled())
      break;
    webPageBegun = true;
    body.Clear();
    styles.Clear();
    page.Clear();
    WriteHtmlHead(&page, folderName + " - page " + Str(W) + " of " + Str(webPageCount));
    int32_t top = navTop ? 50 : 0;
    // The web page's last printed page, computed without overflow for
    // every NewWebPageEvery up to the largest 32-bit value.
    const int32_t lastPage =
        static_cast<int32_t>(std::min<int64_t>(int64_t(p) + NewWebPageEvery - 1, INT32_MAX));
    for (int32_t n = p; n <= lastPage; ++n) {
      if (n > PageCount)
        break;
      if (CheckCancelled())
        break;
      SetStatus("Converting " + DocumentName + ", Page " + Str(n));
      int32_t left = AddBorder ? 10 : 0;
      heading.clear();
      std::string pageFile;
      job->ExtractPage(n, !CropPages, pageFile);
      int32_t result = 0;
      POINT extent{0, 0};
      render_(&body, &styles, n, folderName, pageFile, docFolder + "\\", left, top, CropPages != 0,
              crop, job.get(), heading, tocFromSpool, renderOptions, FlatFolderStructure != 0,
              NewWebPageEvery, FramesOrContents(), F, E, PageWidth, BuildTableOfContents,
              PrefixCharacters, PrefixSectionCharacters, result, extent);
      ResultCode = int16_t(result);
      DeleteIfExists(pageFile);
      if (BuildTableOfContents == 3)
        toc->AddTocEntriesFromHeadings(heading, n, W);
      maxWidth = std::max<int32_t>(maxWidth, extent.x);
      top += extent.y - 9 + (AddBorder ? 29 : 0);
    }

    const bool many = webPageCount > 1;
    std::string first = many ? (FramesOrContents() ? "./" + F + "1" + E : "./" + F + E) : "";
    std::string last = many ? "./" + F + Str(webPageCount) + E : "";
    std::string prev = W == 1 ? "" : W == 2 ? first : "./" + F + Str(W - 1) + E;
    std::string next = W < webPageCount ? "./" + F + Str(W + 1) + E : "";

    if (navTop || AddNavBarBottom || AddLogo) {
      styles.Add("");
      styles.Add(" /* Navigation Styles */");
    }
    if (navTop)
      styles.Add(" .styleNavBarTop{position:absolute;left:0px;top:2px}");
    if (AddNavBarTop) {
      styles.Add(" .nb{position:absolute;left:0px;top:0px}");
      styles.Add(" .nbe{position:absolute;left:" + Str(maxWidth + (AddBorder ? 20 : 0)) +
                 "px;top:0px}");
    }
    if (AddNavBarBottom || AddLogo)
      styles.Add(" .styleNavBarBot{position:absolute;left:0px;top:" + Str(top) + "px}");
    page.Add("<STYLE TYPE=\"text/css\">");
    page.Add("<!--");
    AppendStrings(&page, &styles);
    page.Add("-->");
    page.Add("</STYLE>");
    page.Add("");
    WriteHtmlBodyTop(&page, maxWidth, first, prev, next, last, F, E, linkFolder, W, webPageCount,
                     AddNavBarBottom, AddNavBarTop, AddHomeLink, AddPageNumbers, AddBorder, HomeURL,
                     AddFrames, BuildTableOfContents);
    AppendStrings(&page, &body);
    WriteHtmlBodyBottom(&page, maxWidth, prev, next, linkFolder, AddNavBarBottom, AddLogo);
    if (FramesOrContents()) {
      SaveHtmlLines(page, docFolder + "\\" + F + Str(W) + E);
      if (tocFromSpool) {
        for (int32_t n = p; n <= lastPage && n <= PageCount; ++n)
          toc->AddTocEntriesFromSpool(*job, n, W);
      } else if (BuildTableOfContents != 3) {
        toc->AddPageEntry(heading, W, BuildTableOfContents);
      }
    } else {
      SaveHtmlLines(page, docFolder + "\\" + F + (W == 1 ? std::string() : Str(W)) + E);
    }
    // The next web page starts after this one's last printed page; past
    // PageCount the loop ends (PageCount is a 16-bit count, so the step
    // never overflows).
    if (lastPage >= PageCount)
      break;
    p = lastPage + 1;
    ++W;
  }

  if (toc) {
    TContentsEnd end;
    end.DocFolder = docFolder;
    end.Title = webPageBegun ? folderName : std::string();
    end.FolderName = linkFolder;
    end.MaxWidth = maxWidth;
    end.WebPageCount = webPageCount;
    end.WebPageBegun = webPageBegun;
    end.AddNavBarBottom = AddNavBarBottom;
    end.AddNavBarTop = AddNavBarTop;
    end.AddHomeLink = AddHomeLink;
    end.HomeURL = HomeURL;
    end.BuildTableOfContents = BuildTableOfContents;
    toc->Finish(end);
  }
}
