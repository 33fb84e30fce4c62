#pragma once
// Readers of the spooler's spool files, one per Windows family. Each turns
// one spool file into a new job file; true when a job file was written.
#include "engine/jobstore/LinkedFile.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/base/WinTypes.h"
#include <string>

class TStream;

// A scanner that holds the spool file itself (claimed, so that no other
// scanner reads it) passes the stream it holds, through which the file is
// then read; the forms without a stream open the file themselves.
bool ConvertNTSpoolFile(const std::string &spoolFileName);
bool Convert2kSpoolFile(const std::string &spoolFileName);
bool Convert9xSpoolFile(const std::string &spoolFileName);
bool ConvertNTSpoolFile(const std::string &spoolFileName, TStream *claimed);
bool Convert2kSpoolFile(const std::string &spoolFileName, TStream *claimed);
bool Convert9xSpoolFile(const std::string &spoolFileName, TStream *claimed);

// Steps of the readers.

// Reads the common header of the NT and 2000 layouts and the document name
// into job (SetDocument with page count -1) and moves to the end of the
// header record; false for another version or an offset that cannot be
// reached.
bool ReadSpoolDocumentName(TStream &spool, TSpoolFile &job);
// NT 4: the data size of the next page record (a device-mode record before
// it is skipped); the position is then at the record's data.
DWORD ReadNTRecordSize(TStream &spool);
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

// Size of the smallest enhanced-metafile header.
inline constexpr DWORD MinEmfHeaderSize = 88;
