#pragma once
// Settings and small helpers shared by the engine, the automation server and
// the setup tools: the product's registry key, its folders and names, the
// Windows family, the exclusive-open test, document folder names and the
// text helpers of the page conversion.
#include "common/BuildSettings.h"
#include "common/ContentBounds.h"
#include "common/DocumentNames.h"
#include "common/TextHelpers.h"
#include "common/TextOutRecord.h"
#include "platform/base/WinTypes.h"
#include <string>

// Written after the application name in the head of every web page.
inline constexpr const char *AppVersion = "3.0";

// The product key below HKEY_LOCAL_MACHINE; the registry ignores case, so
// both spellings name the same key.
inline constexpr const char *RootFolderKey = "SOFTWARE\\Orvane Software\\Brontal2";
inline constexpr const char *ProductSettingsKey = "Software\\Orvane Software\\Brontal2";

// Built-in name of the printer and of the application.
inline constexpr const char *DefaultProductName = "Quenlith";

// Windows family codes.
inline constexpr BYTE osOther = 0;
inline constexpr BYTE osWin9x = 1;
inline constexpr BYTE osNT4 = 2;
inline constexpr BYTE osWin2000 = 3;

// "Root" of the product key, used exactly as stored (empty when the key has
// no such value); the running program's folder when there is no key. A
// "Root" that is no string raises, and so do a key the caller may not open
// and a registry store that does not read.
std::string GetRootFolder();
// Empty when the machine folder and the product key can be used, else what
// is wrong: the machine folder's problem (see ql::reg::MachineProblem), or
// a product key that exists but that the caller may not open. For the
// programs that use the product to report before they start.
std::string ProductProblem(bool create);
std::string GetImagesFolder();
// Empty when the product key holds a Root value; else what is amiss (the
// key does not exist, has no Root value, or cannot be read), for a tool to
// tell why the product's folders are not known.
std::string ProductKeyProblem();
std::string GetSpoolFolder();
std::string GetPrinterName();
std::string GetAppName();
std::string GetWebSite();
// A string value of the product key; empty when the key cannot be opened,
// the value is missing or not a string, or anything fails.
std::string ReadProductSetting(const std::string &name);
// 0 other, 1 Windows 95/98/Me, 2 NT 4, 3 Windows 2000 and later NT x.0.
BYTE GetOSFamily();
// False only when the file exists and can be opened with exclusive sharing
// (for reading when readOnly is set, else for reading and writing).
bool IsFileLocked(const std::string &fileName, bool readOnly);
