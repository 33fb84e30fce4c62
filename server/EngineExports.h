#pragma once
// The twelve exports of libQLEngine.so that the server calls, bound by name
// when the program starts. The print run's three may be missing from an
// engine built without it; their members then fail with E_NOTIMPL.
#include "common/ConversionOptions.h"
#include "common/QLServerTypeLib.h"

#include <cstdint>

struct TEngineExports {
  void(WINAPI *CleanPrintQueue)();
  std::int16_t(WINAPI *ScanForPrintedJobs)();
  std::int32_t(WINAPI *GetPrintedJobs)(char *buffer, std::int32_t bufferSize);
  std::int32_t(WINAPI *GetPrintedJobCount)();
  std::int16_t(WINAPI *ExtractPrintedJobInfo)(std::int32_t *pageCount, unsigned char *documentName,
                                              BYTE maxLength, const char *jobFileName);
  void(WINAPI *GetLastPrintedJob)(unsigned char *jobFileName);
  void(WINAPI *DeletePrintJob)(const char *jobFileName);
  void(WINAPI *GetErrorString)(unsigned char *buffer, std::int16_t code);
  std::int16_t (*ConvertPrintedJobToHTML)(TConversionOptions options, std::int32_t queueTimeOut,
                                          std::int32_t timeOut, IDispatch *events,
                                          IQLServer *server);
  void(WINAPI *StartPrint)();
  void(WINAPI *StopPrint)();
  std::int16_t(WINAPI *PrintFiles)(std::int32_t handle, const char *filenames,
                                   BYTE extractWordHeadings, BYTE useOfficeAutomation,
                                   BYTE officeVisible, BYTE quickViewPrinting, BYTE wait,
                                   IDispatch *events);
};

// The exports the objects call; tests may put others in their place.
TEngineExports &Engine();
// The engine library's exports (the print run's looked up by name).
TEngineExports BindEngineExports();
