#pragma once
// The print spooler: printers, drivers, print processors and ports kept in
// the registry under SYSTEM\CurrentControlSet\Control\Print, and each
// printer's job queue on disk in the machine folder. Structures are the
// native (64-bit) ones; buffer sizes are counted on them.
#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"
#include "platform/gdi/WinGdiTypes.h"
#include "platform/security/AccessMask.h"

#include <string>
#include <vector>

#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ENUM_NAME 0x00000008u

#define PRINTER_ATTRIBUTE_QUEUED 0x00000001u
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002u
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004u
#define PRINTER_ATTRIBUTE_SHARED 0x00000008u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100u

#define PRINTER_ACCESS_ADMINISTER 0x00000004u
#define PRINTER_ACCESS_USE 0x00000008u
#define PRINTER_ALL_ACCESS 0x000F000Cu

#define JOB_CONTROL_PAUSE 1u
#define JOB_CONTROL_RESUME 2u
#define JOB_CONTROL_CANCEL 3u
#define JOB_CONTROL_RESTART 4u
#define JOB_CONTROL_DELETE 5u

#define JOB_STATUS_PAUSED 0x00000001u
#define JOB_STATUS_ERROR 0x00000002u
#define JOB_STATUS_DELETING 0x00000004u
#define JOB_STATUS_SPOOLING 0x00000008u
#define JOB_STATUS_PRINTING 0x00000010u
#define JOB_STATUS_OFFLINE 0x00000020u
#define JOB_STATUS_PAPEROUT 0x00000040u
#define JOB_STATUS_PRINTED 0x00000080u
#define JOB_STATUS_DELETED 0x00000100u
#define JOB_STATUS_COMPLETE 0x00001000u

#define ERROR_UNKNOWN_PRINTPROCESSOR 1798L

struct PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  LPDEVMODEA pDevMode;
  ACCESS_MASK DesiredAccess;
};

struct JOB_INFO_1A {
  DWORD JobId;
  LPSTR pPrinterName;
  LPSTR pMachineName;
  LPSTR pUserName;
  LPSTR pDocument;
  LPSTR pDatatype;
  LPSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
};

struct JOB_INFO_2A {
  DWORD JobId;
  LPSTR pPrinterName;
  LPSTR pMachineName;
  LPSTR pUserName;
  LPSTR pDocument;
  LPSTR pNotifyName;
  LPSTR pDatatype;
  LPSTR pPrintProcessor;
  LPSTR pParameters;
  LPSTR pDriverName;
  LPDEVMODEA pDevMode;
  LPSTR pStatus;
  void *pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
};

struct PRINTER_INFO_1A {
  DWORD Flags;
  LPSTR pDescription;
  LPSTR pName;
  LPSTR pComment;
};

struct PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  LPDEVMODEA pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  void *pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

struct PRINTER_INFO_4A {
  LPSTR pPrinterName;
  LPSTR pServerName;
  DWORD Attributes;
};

struct PRINTER_INFO_5A {
  LPSTR pPrinterName;
  LPSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};

struct DRIVER_INFO_2A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
};

struct DRIVER_INFO_3A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles; // zero-terminated names ended by an empty name
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
};

// Fails with ERROR_INVALID_PRINTER_NAME for a printer that does not exist.
BOOL OpenPrinterA(LPSTR printerName, HANDLE *printer, PRINTER_DEFAULTSA *defaults);
BOOL ClosePrinter(HANDLE printer);
// Levels 1 and 2; fails with ERROR_INSUFFICIENT_BUFFER (and the size
// needed) when the jobs do not fit into the buffer.
BOOL EnumJobsA(HANDLE printer, DWORD firstJob, DWORD jobCount, DWORD level, LPBYTE jobs,
               DWORD bufferSize, LPDWORD needed, LPDWORD returned);
// Level 0 with a command: cancel and delete remove the job.
BOOL SetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command);
// Levels 1, 2, 4 and 5 of the local printers.
BOOL EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE printers, DWORD bufferSize,
                   LPDWORD needed, LPDWORD returned);
BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE info, DWORD bufferSize, LPDWORD needed);
// Level 2 or 3; ERROR_PRINTER_DRIVER_ALREADY_INSTALLED when present, the
// record's files must lie in the driver folder (on 95/98/Me the dependent
// files need not).
BOOL AddPrinterDriverA(LPSTR serverName, DWORD level, LPBYTE driverInfo);
// ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED when present; the file must lie
// in the print processor folder.
BOOL AddPrintProcessorA(LPSTR serverName, LPSTR environment, LPSTR pathName,
                        LPSTR printProcessorName);
// Level 2; ERROR_PRINTER_ALREADY_EXISTS for a name in use. The driver, the
// print processor and the port must exist.
HANDLE AddPrinterA(LPSTR serverName, DWORD level, LPBYTE printer);
BOOL DeletePrinter(HANDLE printer);
BOOL GetPrinterDriverDirectoryA(LPSTR serverName, LPSTR environment, DWORD level, LPBYTE directory,
                                DWORD bufferSize, LPDWORD needed);
BOOL GetPrintProcessorDirectoryA(LPSTR serverName, LPSTR environment, DWORD level, LPBYTE directory,
                                 DWORD bufferSize, LPDWORD needed);
BOOL GetDefaultPrinterA(LPSTR buffer, LPDWORD size);
BOOL SetDefaultPrinterA(LPCSTR printerName);

namespace ql::spool {

// The folder a printer's spool files go to (Windows text, trailing '\'):
// its "SpoolDirectory" value, else the machine's default spool folder.
std::string PrinterSpoolFolder(const std::string &printerName);
// The same folder as the host's path without a trailing '/', for telling a
// user where the printer's jobs go; the Windows text when it is no path of
// the host.
std::string PrinterSpoolHostFolder(const std::string &printerName);
// The folder where the Windows 95/98/Me spooler writes page metafiles.
std::string Win9xPageFolder();
// Registers a printer that spools into folder (empty: the default one),
// with the machine's virtual driver, processor and port registered when
// missing. keepPrinted keeps finished jobs in the queue as printed.
// Returns the Win32 error (0 on success).
DWORD AddLocalPrinter(const std::string &name, const std::string &spoolFolder, bool keepPrinted);

// The queue, for printer DCs and test producers.
struct JobRecord {
  DWORD id = 0;
  std::string printer, document, user, datatype;
  DWORD status = 0;
  DWORD pages = 0;
  DWORD size = 0;
  std::string spoolFile, shadowFile; // Windows text; empty when none
  SYSTEMTIME submitted{};
};
// Adds a job; returns its id (0 when the printer does not exist).
DWORD AddJob(const std::string &printer, const std::string &document, DWORD status,
             const std::string &spoolFile = {}, const std::string &shadowFile = {});
bool UpdateJob(const JobRecord &job);
bool SetJobStatus(const std::string &printer, DWORD jobId, DWORD status);
bool RemoveJob(const std::string &printer, DWORD jobId);
std::vector<JobRecord> Jobs(const std::string &printer);

} // namespace ql::spool
