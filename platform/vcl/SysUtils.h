#pragma once
// The class library's run-time basics: the exception hierarchy, string and
// file-name helpers on 8-bit Windows text, file helpers over the file
// layer, the directory search records, dates, and the random numbers.
#include "platform/base/WinTypes.h"
#include "platform/fs/WinFiles.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

using AnsiString = std::string;
using TDateTime = double; // days since 1899-12-30, time as the fraction

class TObject {
public:
  virtual ~TObject() = default;
};
using TNotifyEvent = std::function<void(TObject *Sender)>;

// ---- exceptions -----------------------------------------------------------
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string &Message() const { return message_; }
  const char *what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

#define QL_EXCEPTION(name, base)                                                                   \
  class name : public base {                                                                       \
  public:                                                                                          \
    using base::base;                                                                              \
  }
QL_EXCEPTION(EAbort, Exception);
QL_EXCEPTION(EConvertError, Exception);
QL_EXCEPTION(EHeapException, Exception);
QL_EXCEPTION(EOutOfMemory, EHeapException);
QL_EXCEPTION(EInvalidPointer, EHeapException);
QL_EXCEPTION(EOutOfResources, EOutOfMemory);
QL_EXCEPTION(EStreamError, Exception);
QL_EXCEPTION(EFCreateError, EStreamError);
QL_EXCEPTION(EFOpenError, EStreamError);
QL_EXCEPTION(EFilerError, EStreamError);
QL_EXCEPTION(EReadError, EFilerError);
QL_EXCEPTION(EWriteError, EFilerError);
QL_EXCEPTION(EListError, Exception);
QL_EXCEPTION(EStringListError, Exception);
QL_EXCEPTION(ERegistryException, Exception);
QL_EXCEPTION(EInvalidOperation, Exception);
QL_EXCEPTION(EInvalidCast, Exception);
QL_EXCEPTION(EIntError, Exception);
QL_EXCEPTION(EDivByZero, EIntError);
QL_EXCEPTION(ERangeError, EIntError);
QL_EXCEPTION(EIniFileException, Exception);
QL_EXCEPTION(EOleError, Exception);
#undef QL_EXCEPTION

// An operating-system error with its Win32 code.
class EOSError : public Exception {
public:
  EOSError(std::string message, DWORD errorCode)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  DWORD ErrorCode;
};
class EInOutError : public Exception {
public:
  EInOutError(std::string message, int errorCode = 0)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};
// The automation error type: a message with its HRESULT.
class EOleSysError : public EOleError {
public:
  EOleSysError(std::string message, HRESULT errorCode, int helpContext = 0)
      : EOleError(std::move(message)), ErrorCode(errorCode), HelpContext(helpContext) {}
  HRESULT ErrorCode;
  int HelpContext;
};
class EOleException : public EOleSysError {
public:
  EOleException(std::string message, HRESULT errorCode, std::string source,
                std::string helpFile = {}, int helpContext = 0)
      : EOleSysError(std::move(message), errorCode, helpContext), Source(std::move(source)),
        HelpFile(std::move(helpFile)) {}
  std::string Source;
  std::string HelpFile;
};

// Raises EAbort, the silent exception.
[[noreturn]] void Abort();
// Raises EOSError for GetLastError() (or the given code).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(DWORD code);
std::string SysErrorMessage(DWORD code);

// ---- strings (8-bit text in code page 1252) -------------------------------
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string IntToStr(long long value);
std::string IntToHex(long long value, int digits);
long long StrToInt64(const std::string &text);
int StrToInt(const std::string &text); // raises EConvertError
int StrToIntDef(const std::string &text, int defaultValue);
long long StrToInt64Def(const std::string &text, long long defaultValue);
bool TryStrToInt(const std::string &text, int &value);
// ASCII only, as the class library's UpperCase/LowerCase/CompareText.
std::string UpperCase(const std::string &text);
std::string LowerCase(const std::string &text);
int CompareText(const std::string &a, const std::string &b);
bool SameText(const std::string &a, const std::string &b);
int CompareStr(const std::string &a, const std::string &b);
// Code-page aware versions (letters of 1252 fold too).
std::string AnsiUpperCase(const std::string &text);
std::string AnsiLowerCase(const std::string &text);
int AnsiCompareText(const std::string &a, const std::string &b);
int AnsiCompareStr(const std::string &a, const std::string &b);
bool AnsiSameText(const std::string &a, const std::string &b);
// Remove leading/trailing blanks and control characters (all <= ' ').
std::string Trim(const std::string &text);
std::string TrimLeft(const std::string &text);
std::string TrimRight(const std::string &text);
std::string QuotedStr(const std::string &text);
enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(const std::string &text, const std::string &oldPattern,
                          const std::string &newPattern, unsigned flags);
// 1-based position of the last character of text found in delimiters; 0.
int LastDelimiter(const std::string &delimiters, const std::string &text);
// 1-based position of sub in text; 0 when absent.
int Pos(const std::string &sub, const std::string &text);

// ---- file names (Windows text: '\' and ':' delimit) -----------------------
std::string ExtractFilePath(const std::string &fileName);
std::string ExtractFileDir(const std::string &fileName);
std::string ExtractFileName(const std::string &fileName);
std::string ExtractFileExt(const std::string &fileName);
std::string ExtractFileDrive(const std::string &fileName);
std::string ChangeFileExt(const std::string &fileName, const std::string &extension);
std::string IncludeTrailingBackslash(const std::string &path);
std::string ExcludeTrailingBackslash(const std::string &path);
bool IsPathDelimiter(const std::string &text, int index); // 1-based index
std::string ExpandFileName(const std::string &fileName);
std::string GetCurrentDir();

// ---- files -----------------------------------------------------------------
bool FileExists(const std::string &fileName); // folders do not count
bool DirectoryExists(const std::string &name);
bool ForceDirectories(const std::string &dir);
bool CreateDir(const std::string &dir);
bool RemoveDir(const std::string &dir);
bool DeleteFile(const std::string &fileName);
bool RenameFile(const std::string &oldName, const std::string &newName);
int FileGetAttr(const std::string &fileName);           // -1 when missing
int FileSetAttr(const std::string &fileName, int attr); // 0 or the Win32 error
int FileAge(const std::string &fileName);               // DOS date and time, -1 when missing

// Low-level file handles, as the class library's file streams use them.
#define fmOpenRead 0x0000u
#define fmOpenWrite 0x0001u
#define fmOpenReadWrite 0x0002u
#define fmShareCompat 0x0000u
#define fmShareExclusive 0x0010u
#define fmShareDenyWrite 0x0020u
#define fmShareDenyRead 0x0030u
#define fmShareDenyNone 0x0040u
#define fmCreate 0xFF00u
HANDLE FileOpen(const std::string &fileName, unsigned mode); // INVALID_HANDLE_VALUE on failure
HANDLE FileCreate(const std::string &fileName, unsigned mode = 0);
int FileRead(HANDLE handle, void *buffer, int count);            // -1 on failure
int FileWrite(HANDLE handle, const void *buffer, int count);     // -1 on failure
long long FileSeek(HANDLE handle, long long offset, int origin); // -1 on failure
void FileClose(HANDLE handle);

// Directory search.
#define faReadOnly 0x01
#define faHidden 0x02
#define faSysFile 0x04
#define faVolumeID 0x08
#define faDirectory 0x10
#define faArchive 0x20
#define faAnyFile 0x3F
struct TSearchRec {
  int Time = 0; // last write, local time, DOS date in the high word
  long long Size = 0;
  int Attr = 0;
  std::string Name;
  int ExcludeAttr = 0;
  HANDLE FindHandle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA FindData{};
};
// 0 on success, else the Win32 error. Entries with hidden, system, folder
// or volume bits outside attr are passed over.
int FindFirst(const std::string &path, int attr, TSearchRec &rec);
int FindNext(TSearchRec &rec);
void FindClose(TSearchRec &rec);

// ---- dates -----------------------------------------------------------------
TDateTime Now();
TDateTime Date();
TDateTime EncodeDate(int year, int month, int day); // raises EConvertError
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
void DecodeDate(TDateTime date, int &year, int &month, int &day);
void DecodeTime(TDateTime time, int &hour, int &minute, int &second, int &millisecond);
TDateTime FileDateToDateTime(int fileDate);
int DateTimeToFileDate(TDateTime dateTime);
TDateTime SystemTimeToDateTime(const SYSTEMTIME &systemTime);

// ---- random numbers ----------------------------------------------------------
// The generator's state; Randomize seeds it from the clock.
extern int RandSeed;
void Randomize();
int Random(int range); // 0 <= result < range
double Random();       // 0 <= result < 1
