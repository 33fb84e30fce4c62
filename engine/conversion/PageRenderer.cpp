#include "engine/conversion/PageRenderer.h"

#include <memory>

#include "common/TextHelpers.h"
#include "common/UGlobal.h"
#include "engine/conversion/FontManager.h"
#include "engine/conversion/FontMapper.h"
#include "engine/conversion/PageHeadings.h"
#include "engine/conversion/PageImages.h"
#include "engine/conversion/PageRendererContext.h"
#include "engine/conversion/PageRendererGdi.h"
#include "engine/conversion/PageRendererMath.h"
#include "engine/conversion/PageRendererMetafile.h"
#include "engine/conversion/PageRendererRecords.h"
#include "engine/conversion/TextCapture.h"
#include "engine/conversion/TextLayout.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Canvas.h"

namespace {

// Pages beyond this are refused as unsizable rather than allocated.
constexpr int64_t MaxPageSide = 20000;
constexpr int64_t MaxPagePixels = 64ll * 1024 * 1024;

class TCanvasLock {
public:
  explicit TCanvasLock(TCanvas *canvas) : FCanvas(canvas) { FCanvas->Lock(); }
  ~TCanvasLock() { FCanvas->Unlock(); }
  TCanvasLock(const TCanvasLock &) = delete;
  TCanvasLock &operator=(const TCanvasLock &) = delete;

private:
  TCanvas *FCanvas;
};

bool SizePage(TPageMetafile &metafile, TBitmap &bitmap, int32_t pageWidth, float &factor) {
  const int64_t width = metafile.Width();
  const int64_t height = metafile.Height();
  if (width <= 0 || height <= 0)
    return false;
  if (pageWidth == 0)
    pageWidth = static_cast<int32_t>(width);
  factor = static_cast<float>(pageWidth) / static_cast<float>(width);
  const int64_t w = RoundHalfEven(static_cast<double>(width) * factor);
  const int64_t h = RoundHalfEven(static_cast<double>(height) * factor);
  if (w <= 0 || h <= 0 || w > MaxPageSide || h > MaxPageSide || w * h > MaxPagePixels)
    return false;
  metafile.SetWidth(static_cast<int>(w));
  metafile.SetHeight(static_cast<int>(h));
  bitmap.SetSize(static_cast<int>(w), static_cast<int>(h));
  return true;
}

RECT ScaledRect(const RECT &r, float f) {
  auto s = [f](LONG v) { return RoundHalfEven(static_cast<double>(v) * f); };
  return RECT{s(r.left), s(r.top), s(r.right), s(r.bottom)};
}

bool Play(HDC dc, TPageMetafile &metafile, TEnumData &c, const RECT &area) {
  c.RecordIndex = 0;
  return EnumEnhMetaFile(dc, metafile.Handle(), EnumRecordProc, &c, &area) != 0;
}

void AppendLines(TStringList *list, const std::vector<std::string> &lines) {
  for (const std::string &line : lines)
    list->Add(line);
}

} // namespace

int CALLBACK EnumRecordProc(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record,
                            int handleCount, LPARAM data) {
  auto &c = *reinterpret_cast<TEnumData *>(data);
  ++c.RecordIndex;
  switch (record->iType) {
  case EMR_BITBLT:
  case EMR_STRETCHBLT:
  case EMR_MASKBLT:
  case EMR_SETDIBITSTODEVICE:
  case EMR_STRETCHDIBITS:
  case EMR_ALPHABLEND:
  case EMR_TRANSPARENTBLT:
    HandleBltRecord(record, dc, table, handleCount, c);
    break;
  case EMR_PLGBLT:
    HandlePlgBltRecord(record, dc, table, handleCount, c);
    break;
  case EMR_EXTTEXTOUTA:
    HandleExtTextOutA(record, dc, table, handleCount, c);
    break;
  case EMR_EXTTEXTOUTW:
    HandleExtTextOutW(record, dc, table, handleCount, c);
    break;
  case EMR_SMALLTEXTOUT:
    HandleSmallTextOut(record, dc, table, handleCount, c);
    break;
  default:
    PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(handleCount));
    break;
  }
  return 1;
}

void RenderPage(TStringList *Body, TStringList *StylesOut, int32_t Page,
                const std::string &FolderName, const std::string &PageFile,
                const std::string &DocFolderPath, int32_t Border, int32_t Top, bool CropPages,
                RECT &CropRect, TSpoolFile *Job, std::string &Heading, bool TocFromSpool,
                const TRenderOptions &Options, bool FlatFolderStructure, int32_t NewWebPageEvery,
                bool FramesOrContents, const std::string &HtmlFilename,
                const std::string &HtmlExtension, int32_t PageWidth, int32_t TocMode,
                const std::string &PrefixCharacters, const std::string &PrefixSectionCharacters,
                int32_t &Result, POINT &Extent) {
  Result = 0;
  Extent = POINT{0, 0};
  if (Body == nullptr || StylesOut == nullptr) {
    Result = 501;
    return;
  }
  if (!FileExists(PageFile)) {
    Result = 502;
    return;
  }
  // Everything made here is owned by this frame and freed on every path.
  TFontManager fonts;
  fonts.Page = Page;
  TFontMapper mapper(GetRootFolder());
  auto measure = std::make_unique<TBitmap>();
  auto pageBitmap = std::make_unique<TBitmap>();
  pageBitmap->SetPixelFormat(pf24bit);
  TPageMetafile metafile;
  TEnumData c;
  c.FontManager = &fonts;
  c.FontMapper = &mapper;
  c.MeasureBitmap = measure.get();
  c.PageBitmap = pageBitmap.get();
  c.Page = Page;
  c.Options = Options;
  c.Options.CropPages = CropPages;
  c.NewWebPageEvery = NewWebPageEvery;
  c.FramesOrContents = FramesOrContents;
  c.HtmlFilename = HtmlFilename;
  c.HtmlExtension = HtmlExtension;
  c.TocMode = TocMode;
  c.PrefixCharacters = PrefixCharacters;
  c.PrefixSectionCharacters = PrefixSectionCharacters;

  TCanvasLock lock(pageBitmap->Canvas());
  metafile.LoadFromFile(PageFile);
  float f = 1;
  try {
    if (!SizePage(metafile, *pageBitmap, PageWidth, f)) {
      Result = 500;
      return;
    }
  } catch (const std::exception &) {
    Result = 500;
    return;
  }
  c.BitmapWidth = pageBitmap->Width();
  c.BitmapHeight = pageBitmap->Height();
  const RECT area{0, 0, c.BitmapWidth, c.BitmapHeight};

  c.OffsetX = Border;
  c.OffsetY = Top;
  // The caller's rectangle serves every page of the job: it is scaled into
  // a copy, never in place.
  const RECT crop = CropPages ? ScaledRect(CropRect, f) : RECT{};
  if (CropPages) {
    c.OffsetX = Border - crop.left + 10;
    c.OffsetY = Top - crop.top + ((Page <= 1 || Options.AddBorder) ? 10 : 0);
  }
  c.CropRect = crop;

  std::string docFolder = DocFolderPath;
  CollapseDoubleSeparators(docFolder);
  c.DocFolder = docFolder;
  if (!FlatFolderStructure) {
    c.FilesPrefix = FolderName + "_Files\\";
    c.FilesUrl = FolderName + "_Files/";
  }
  c.PageStyles.emplace_back(" /* Foreground Image Styles */");

  HDC dc = pageBitmap->Canvas()->Handle();
  ReadPageRecords(Job, dc, Page, c, 1);
  if (!Play(dc, metafile, c, area)) {
    Result = 503;
    return;
  }
  ReadPageRecords(Job, dc, Page, c, 2);
  MergeDriverText(c);
  BuildLines(c);
  WriteFontStyles(c);
  if (!TocFromSpool && (TocMode == 1 || TocMode == 3))
    Heading = FindHeading(Page, c);

  c.FirstPass = false;
  c.Lines.clear();
  WriteBackgroundImage(CropPages, crop, c);
  AppendLines(StylesOut, c.PageStyles);

  dc = pageBitmap->Canvas()->Handle();
  if (!Play(dc, metafile, c, area)) {
    Result = 503;
    return;
  }
  ReadPageRecords(Job, dc, Page, c, 3);
  WriteTextDivs(c);
  WriteImageDivs(c);
  AppendLines(Body, c.Lines);

  Extent = POINT{c.BitmapWidth, c.BitmapHeight};
  if (CropPages)
    Extent = POINT{crop.right - crop.left + 20, crop.bottom - crop.top + 20};
}
