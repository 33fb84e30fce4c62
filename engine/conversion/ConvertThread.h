#pragma once
// TConvertThread: one conversion of a job file into a folder of web pages.
// Despite its name it starts no thread: Execute runs the whole conversion on
// the caller's thread, and the object lives for one call.
#include "common/ConversionOptions.h"
#include "engine/conversion/ConvertOptions.h"
#include "engine/conversion/PageRenderer.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <string>

class IQLServer;
class TSpoolFile;
class TStringList;
class TTableOfContents;

// The page renderer as the driver calls it.
using TRenderPageFunc = void (*)(const TPageRequest &Request, TPageResult &Result);
// The crop rectangle of pages 1 to PageCount of the open job, each page at
// the size it is rendered at for PageWidth.
using TCropPassFunc = void (*)(TSpoolFile &Job, int32_t PageCount, int32_t PageWidth, RECT &Rect);

class TConvertThread {
public:
  TConvertThread(IDispatch *events, IQLServer *server, TRenderPageFunc render,
                 TCropPassFunc cropPass);

  // The record's settings (see CopyConversionOptions).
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
  TConvertOptions Options;
  BYTE Cancel = 0;
  int32_t FirstPage = 0;

private:
  void SetStatus(const std::string &status);
  void FireProgress(int32_t page);
  bool CheckCancelled();
  void FireEvent(DISPID id, VARIANT *args, UINT count);
  void PrepareNavigationPictures(const std::string &filesFolder);
  // A bar, home link or page numbers stand above the printed pages.
  bool HasTopBar() const {
    return Options.AddNavBarTop || Options.AddHomeLink || Options.AddPageNumbers;
  }
  // The navigation rules of a web page whose widest printed page is
  // maxWidth and whose bottom bar stands at top.
  void AddNavigationStyles(TStringList &styles, int32_t maxWidth, int32_t top) const;

  TRenderPageFunc FRender;
  TCropPassFunc FCropPass;
};
