#pragma once
// Readers of the spooler's spool files, one per Windows family. Each turns
// one spool file into a new job file; true when a job file was written.
#include "engine/jobstore/LinkedFile.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/base/WinTypes.h"
#include <string>

class TStream;

// What a reader made of a spool file. A job is written only when it holds
// at least one page: a spool file from which no page could be read gives no
// job. KeepSpoolFile tells that the spool file holds what no job holds: it
// gave no page, it ended or broke before its end (Damaged), or pages were
// refused (a page the job file cannot hold, or one whose metafile does not
// load). WriteError, when not empty, tells why the system could not write
// the job (a full disk, a file that cannot be made): then no job is written,
// and nothing is wrong with the spool file, which is to be read again.
struct TSpoolReading {
  bool JobWritten = false;
  bool KeepSpoolFile = false;
  bool Damaged = false;
  int Pages = 0;
  int RefusedPages = 0;
  std::string WriteError;
};

// Each gives true when a job file was written; reading, when given,
// receives the details. A spool file that is missing, in use or a link is
// not read, and reading is left as it was. A scanner that holds the spool
// file itself (claimed, so that no other scanner reads it) passes the stream
// it holds, through which the file is then read.
bool ConvertNTSpoolFile(const std::string &spoolFileName, TSpoolReading *reading = nullptr,
                        TStream *claimed = nullptr);
bool Convert2kSpoolFile(const std::string &spoolFileName, TSpoolReading *reading = nullptr,
                        TStream *claimed = nullptr);
bool Convert9xSpoolFile(const std::string &spoolFileName, TSpoolReading *reading = nullptr,
                        TStream *claimed = nullptr);

// Steps of the readers.

// Reads the common header of the NT and 2000 layouts and the document name
// into job (SetDocument with page count -1) and moves to the end of the
// header record; false for another version or an offset that cannot be
// reached.
bool ReadSpoolDocumentName(TStream &spool, TSpoolFile &job);
// NT 4: the data size of the next page record, passing over the
// device-mode records before it; the position is then at the record's
// data. False when the file ends after those device-mode records.
bool ReadNTRecordSize(TStream &spool, DWORD &size);
// 2000: finds the next metafile header from the position on; when found,
// the position is at the header and size is its total size.
bool FindNextEmf(TStream &spool, DWORD &size);
// Copies exactly the next n bytes of the spool file into a new file; a
// spool file holding fewer raises EReadError (no file is left then).
void CopyToPageFile(TStream &spool, const std::string &fileName, DWORD n);
// True when the name is a plain file of its own, not a link to a file
// elsewhere nor a second name of one: anyone may write the spool folder, so
// a name there says nothing of where the file it reaches lies.
bool IsFileOfItsOwn(const std::string &fileName);
// 9x: a page file named by a spool file is taken only when it lies in one
// of the printer's spool folders, holds an enhanced metafile and belongs to
// the user whose spool file names it: the page folder is shared, and a
// spool file may name any file there.
bool IsAcceptedPageFile(const std::string &fileName, const std::string &spoolFileName);
// True when the file loads as an enhanced metafile, as the conversion
// loads every page; a page that does not would fail its conversion.
bool IsMetafilePage(const std::string &fileName);

// Size of the smallest enhanced-metafile header.
inline constexpr DWORD MinEmfHeaderSize = 88;
