#pragma once
// TConvertThread: one conversion of a job file into a folder of web pages.
// Despite its name it starts no thread: Execute runs the whole conversion on
// the caller's thread, and the object lives for one call.
#include "common/ConversionOptions.h"
#include "engine/conversion/PageRenderer.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <string>

class IQLServer;
class TSpoolFile;
class TTableOfContents;

// The page renderer as the driver calls it (RenderPage's parameters).
using TRenderPageFunc = void (*)(
    TStringList *Body, TStringList *StylesOut, int32_t Page, const std::string &FolderName,
    const std::string &PageFile, const std::string &DocFolderPath, int32_t Border, int32_t Top,
    bool CropPages, RECT &CropRect, TSpoolFile *Job, std::string &Heading, bool TocFromSpool,
    const TRenderOptions &Options, bool FlatFolderStructure, int32_t NewWebPageEvery,
    bool FramesOrContents, const std::string &HtmlFilename, const std::string &HtmlExtension,
    int32_t PageWidth, int32_t TocMode, const std::string &PrefixCharacters,
    const std::string &PrefixSectionCharacters, int32_t &Result, POINT &Extent);
// The crop rectangle of pages 1 to PageCount of the open job.
using TCropPassFunc = void (*)(TSpoolFile &Job, int32_t PageCount, RECT &Rect);

class TConvertThread {
public:
  TConvertThread(IDispatch *events, IQLServer *server, TRenderPageFunc render,
                 TCropPassFunc cropPass);

  // Copies every field of the record (texts from their length-prefixed
  // form, 16-bit numbers widened with their sign).
  void CopyOptions(const TConversionOptions &options);
  // Reads PageWidth, PrefixCharacters and PrefixSectionCharacters from the
  // server; a failing read raises.
  void ReadServerSettings();
  // Convert, then the completion event and callback. Errors pass through,
  // and then neither is done.
  void Execute();
  void Convert();

  std::string Status;
  int16_t ResultCode = 0;
  ql::ComPtr<IQLServer> Server;
  ql::ComPtr<IDispatch> Events;
  std::string PrintedJobName;
  std::string DocumentName;
  BYTE AddFrames = 0, CropPages = 0, AddNavBarTop = 0, AddHomeLink = 0, AddPageNumbers = 0,
       AddBorder = 0, AddNavBarBottom = 0, AddLogo = 0;
  int32_t NewWebPageEvery = 1;
  std::string HomeURL, OutputFolder, HtmlExtension, HtmlFilename;
  int32_t PageCount = 0;
  BYTE JoinText = 0, TurnTextToImages2 = 0;
  int32_t KernPercentage = 0;
  BYTE UseNetscapePalette = 0;
  int32_t JPEGQuality = 0;
  BYTE ImageType = 0, TurnTextToImages = 0, SingleBackgroundImage = 0, FlatFolderStructure = 0;
  int32_t BuildTableOfContents = 0;
  BYTE Cancel = 0;
  int32_t FirstPage = 0;
  int32_t PageWidth = 0;
  std::string PrefixCharacters, PrefixSectionCharacters;
  std::uint32_t OnConversionComplete = 0, OnConversionStatus = 0, OnConversionProgress = 0,
                OnCheckCancelled = 0;

private:
  void SetStatus(const std::string &status);
  void FireProgress(int32_t page);
  bool CheckCancelled();
  void FireEvent(DISPID id, VARIANT *args, UINT count);
  void PrepareNavigationPictures(const std::string &filesFolder);
  bool FramesOrContents() const { return AddFrames || BuildTableOfContents > 0; }

  TRenderPageFunc render_;
  TCropPassFunc cropPass_;
};
