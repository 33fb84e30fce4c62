#pragma once
// The Word, Excel and PowerPoint groups of a print run. PrintedCount is
// raised for every file printed; every file that could not be printed is
// appended to FailedFiles followed by CR LF.
#include "engine/printing/PrintRun.h"

#include <string>
#include <vector>

void PrintWordFiles(TPrintStatusCallback StatusCallback, HWND Handle,
                    const std::vector<std::string> &Files, bool ExtractWordHeadings,
                    bool OfficeVisible, bool QuickViewPrinting, bool Wait,
                    std::int16_t &PrintedCount, std::string &FailedFiles, IDispatch *Events);
void PrintExcelFiles(TPrintStatusCallback StatusCallback, HWND Handle,
                     const std::vector<std::string> &Files, bool OfficeVisible,
                     bool QuickViewPrinting, bool Wait, std::int16_t &PrintedCount,
                     std::string &FailedFiles, IDispatch *Events);
void PrintPowerPointFiles(TPrintStatusCallback StatusCallback, HWND Handle,
                          const std::vector<std::string> &Files, bool OfficeVisible,
                          bool QuickViewPrinting, bool Wait, std::int16_t &PrintedCount,
                          std::string &FailedFiles, IDispatch *Events);

// The heading level (1 to 9) of a paragraph style's name, 0 for a style
// that is not an English heading style.
int GetHeadingLevel(const std::string &StyleName);
