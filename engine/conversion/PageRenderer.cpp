/*
 * Renders one printed page by playing its metafile twice into a 24-bit page bitmap; EnumRecordProc
 * hands bitmap and text records to their handlers and plays every other record unchanged.
 * RenderPage sizes the metafile and the bitmap to the page width and fills the shared TEnumData.
 * It reads the page's job records before the first pass, between the passes and after the second.
 * The first pass yields text lines, font styles and the heading. The second pass, on a page
 * cleared to white, yields the text and image divs appended to Body, while the style rules go to
 * StylesOut.
 */
#include "engine/conversion/PageRenderer.h"

#include <algorithm>
#include <memory>

#include "common/PageScale.h"
#include "common/Rounding.h"
#include "common/TextHelpers.h"
#include "common/UGlobal.h"
#include "engine/conversion/FontManager.h"
#include "engine/conversion/FontMapper.h"
#include "engine/conversion/PageHeadings.h"
#include "engine/conversion/PageImages.h"
#include "engine/conversion/PageRendererContext.h"
#include "engine/conversion/PageRendererGdi.h"
#include "engine/conversion/PageRendererMetafile.h"
#include "engine/conversion/PageRendererRecords.h"
#include "engine/conversion/TextCapture.h"
#include "engine/conversion/TextLayout.h"
#include "platform/base/ScopeExit.h"
#include "platform/gdi/emf/EmfPlus.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Canvas.h"

namespace {

// Fails without touching the metafile or the bitmap when ScalePage cannot size the page; otherwise
// both take the scaled size, and factor receives the scale later applied to the crop rectangle.
bool SizePage(TPageMetafile &metafile, TBitmap &bitmap, int32_t pageWidth, float &factor) {
  TPageScale scale;
  if (!ScalePage(metafile.Width(), metafile.Height(), pageWidth, scale))
    return false;
  factor = scale.Factor;
  metafile.SetWidth(scale.Width);
  metafile.SetHeight(scale.Height);
  bitmap.SetSize(scale.Width, scale.Height);
  return true;
}

RECT ScaledRect(const RECT &r, float f) {
  // Each edge is scaled on its own and rounded half to even; e.g. left 25 with factor 0.5 gives
  // 12.5, which rounds to 12.
  auto s = [f](LONG v) { return RoundHalfEven(static_cast<double>(v) * f); };
  return RECT{s(r.left), s(r.top), s(r.right), s(r.bottom)};
}

bool Play(HDC dc, TPageMetafile &metafile, TEnumData &c, const RECT &area) {
  // Handlers index records from 1 in each pass, so both passes number the same record alike.
  c.Pass.RecordIndex = 0;
  return EnumEnhMetaFile(dc, metafile.Handle(), EnumRecordProc, &c, &area) != 0;
}

// Back to the white page the first pass started on: the second pass draws
// the page again, and drawing that inverts (XOR raster operations, masks
// drawn in two steps) must not meet what the first pass left.
void ClearToWhite(TBitmap &bitmap) {
  // Three bytes per pixel, as the bitmap is 24-bit; any row padding is left as it is.
  const size_t bytes = static_cast<size_t>(bitmap.Width()) * 3;
  for (int y = 0; y < bitmap.Height(); ++y)
    std::fill_n(static_cast<uint8_t *>(bitmap.ScanLine(y)), bytes, 0xFF);
}

void AppendLines(TStringList *list, const std::vector<std::string> &lines) {
  for (const std::string &line : lines)
    list->Add(line);
}

} // namespace

int CALLBACK EnumRecordProc(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record,
                            int handleCount, LPARAM data) {
  auto &c = *reinterpret_cast<TEnumData *>(data);
  // Counted before dispatch, so the first record of a pass is number 1.
  ++c.Pass.RecordIndex;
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

void RenderPage(const TPageRequest &Request, TPageResult &Result) {
  Result.Code = PageRendered;
  Result.Extent = POINT{0, 0};
  if (Request.Body == nullptr || Request.StylesOut == nullptr) {
    Result.Code = PageListMissing;
    return;
  }
  if (!FileExists(Request.PageFile)) {
    Result.Code = PageFileMissing;
    return;
  }
  // Options is dereferenced without a check, so the request must carry it.
  const TConvertOptions &options = *Request.Options;
  // Everything made here is owned by this frame and freed on every path.
  TFontManager fonts;
  fonts.Page = Request.Page;
  TFontMapper mapper(GetRootFolder());
  auto measure = std::make_unique<TBitmap>();
  auto pageBitmap = std::make_unique<TBitmap>();
  pageBitmap->SetPixelFormat(pf24bit);
  TPageMetafile metafile;
  TEnumData c;
  c.Options = options;
  c.FontManager = &fonts;
  c.FontMapper = &mapper;
  c.MeasureBitmap = measure.get();
  c.PageBitmap = pageBitmap.get();
  c.Page = Request.Page;

  TCanvas *canvas = pageBitmap->Canvas();
  canvas->Lock();
  // The canvas stays locked until the function leaves by any path, including a raised error.
  ql::ScopeExit unlock([canvas] { canvas->Unlock(); });
  // A load failure is raised here, outside the try below, so it leaves RenderPage as an exception
  // rather than as a result code.
  metafile.LoadFromFile(Request.PageFile);
  float f = 1;
  try {
    if (!SizePage(metafile, *pageBitmap, options.PageWidth, f)) {
      Result.Code = PageNotSized;
      return;
    }
  } catch (const std::exception &) {
    Result.Code = PageNotSized;
    return;
  }
  // These must be set before stage 1 reads the page extent record, whose scale divides them.
  c.BitmapWidth = pageBitmap->Width();
  c.BitmapHeight = pageBitmap->Height();
  const RECT area{0, 0, c.BitmapWidth, c.BitmapHeight};

  c.OffsetX = Request.Border;
  c.OffsetY = Request.Top;
  // The caller's rectangle serves every page of the job: it is scaled into
  // a copy, never in place.
  const RECT crop = options.CropPages ? ScaledRect(Request.CropRect, f) : RECT{};
  if (options.CropPages) {
    // Moves the cropped area to a 10-pixel margin; e.g. Border 0 and crop.left 40 give OffsetX
    // -30.
    c.OffsetX = Request.Border - crop.left + 10;
    // The 10-pixel top margin applies only to the first page or when AddBorder is set.
    c.OffsetY = Request.Top - crop.top + ((Request.Page <= 1 || options.AddBorder) ? 10 : 0);
  }
  c.CropRect = crop;

  std::string docFolder = Request.DocFolderPath;
  CollapseDoubleSeparators(docFolder);
  c.DocFolder = docFolder;
  if (!options.FlatFolderStructure) {
    c.FilesPrefix = Request.FolderName + "_Files\\";
    c.FilesUrl = Request.FolderName + "_Files/";
  }
  c.Out.PageStyles.emplace_back(" /* Foreground Image Styles */");

  HDC dc = pageBitmap->Canvas()->Handle();
  // Stage 1 collects the hyperlinks and the page scale before the first pass plays.
  ReadPageRecords(Request.Job, dc, Request.Page, c, 1);
  // A page drawn only in EMF+ would play blank: it cannot be played here.
  if (ql::DrawsOnlyInEmfPlus(metafile.Handle()) || !Play(dc, metafile, c, area)) {
    Result.Code = PageReplayFailed;
    return;
  }
  // Stage 2 adds the driver's own text runs and the page mode, which MergeDriverText and the line
  // building then use.
  ReadPageRecords(Request.Job, dc, Request.Page, c, 2);
  MergeDriverText(c);
  BuildLines(c);
  WriteFontStyles(c);
  const int32_t tocMode = options.BuildTableOfContents;
  if (!Request.TocFromSpool && (tocMode == 1 || tocMode == 3))
    Result.Heading = FindHeading(Request.Page, c);

  // Lines from the first pass are dropped; its style rules are kept and handed out just below.
  c.Pass.FirstPass = false;
  c.Out.Lines.clear();
  WriteBackgroundImage(options.CropPages, crop, c);
  AppendLines(Request.StylesOut, c.Out.PageStyles);

  ClearToWhite(*pageBitmap);
  dc = pageBitmap->Canvas()->Handle();
  if (!Play(dc, metafile, c, area)) {
    Result.Code = PageReplayFailed;
    return;
  }
  ReadPageRecords(Request.Job, dc, Request.Page, c, 3);
  WriteTextDivs(c);
  WriteImageDivs(c);
  AppendLines(Request.Body, c.Out.Lines);

  Result.Extent = POINT{c.BitmapWidth, c.BitmapHeight};
  if (options.CropPages)
    Result.Extent = POINT{crop.right - crop.left + 20, crop.bottom - crop.top + 20};
}
