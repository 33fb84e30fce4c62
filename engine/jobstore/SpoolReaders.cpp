#include "engine/jobstore/SpoolReaders.h"
#include "common/UGlobal.h"
#include "engine/jobstore/JobStore.h"
#include "platform/vcl/Classes.h"
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned char DevModeTag = 5;
constexpr std::size_t PagePathField = 261;

void DeleteIfExists(const std::string &fileName) {
  if (!fileName.empty() && FileExists(fileName))
    DeleteFile(fileName);
}

// What a reader keeps track of while it reads: the page file under way
// (removed when the reading breaks off), the pages it refused, and the
// spooler's page files taken into the job, which go once the job is written.
struct TReaderState {
  std::string PageFile;
  int RefusedPages = 0;
  std::vector<std::string> TakenFiles;
};

// The frame every reader shares: the spool file must be free (or held by
// the scanner, which passes the stream it holds), the job file is started
// before anything is read, and an error ends the reading. A read error is
// damage in the spool file: the pages read before it stay in the job. Any
// other error is the system failing to make the job: no job is written and
// the spool file is left as it is. A job that holds no page is not saved;
// the job object's temporary files go with it.
template <typename Read>
bool RunReader(const std::string &spoolFileName, TStream *claimed, bool removeShadow,
               TSpoolReading *reading, Read read) {
  if (!claimed && (!FileExists(spoolFileName) || IsFileLocked(spoolFileName, true)))
    return false;
  // A link would publish whatever file it reaches as a job.
  if (!IsFileOfItsOwn(spoolFileName))
    return false;
  if (removeShadow)
    DeleteIfExists(ChangeFileExt(spoolFileName, ".shd"));
  TReaderState state;
  TSpoolReading result;
  bool finished = false;
  try {
    std::unique_ptr<TFileStream> opened;
    if (!claimed)
      opened = std::make_unique<TFileStream>(spoolFileName, fmOpenRead | fmShareDenyNone);
    TStream &spool = claimed ? *claimed : *opened;
    TSpoolFile job;
    job.CreateNew(NextJobFileName());
    try {
      finished = read(spool, job, state);
    } catch (const EReadError &) {
      // The spool file ends or breaks inside a record.
      DeleteIfExists(state.PageFile);
    }
    if (job.PageCount() > 0) {
      result.Pages = job.PageCount();
      job.Save();
      job.Close();
      result.JobWritten = true;
    }
  } catch (const std::exception &e) {
    DeleteIfExists(state.PageFile);
    result.WriteError = e.what();
  }
  if (result.JobWritten)
    for (const std::string &taken : state.TakenFiles)
      DeleteIfExists(taken);
  result.Damaged = !finished && result.WriteError.empty();
  result.RefusedPages = state.RefusedPages;
  result.KeepSpoolFile =
      result.WriteError.empty() && (!result.JobWritten || !finished || state.RefusedPages > 0);
  if (reading != nullptr)
    *reading = result;
  return result.JobWritten;
}

// Page file k of a job: the job object's number, which no other object
// alive has, keeps readers in other processes off each other's pages.
std::string PageFileName(const TSpoolFile &job, int k) {
  return GetSpoolFolder() + IntToStr(job.TempNumber) + "_" + IntToStr(k) + ".tmp";
}

// Moves past the next size bytes of the spool file, which must hold them.
void SkipBytes(TStream &spool, DWORD size) {
  const long long end = spool.Position() + static_cast<long long>(size);
  if (end > spool.Size())
    throw EReadError("Stream read error");
  spool.Seek(end, soFromBeginning);
}

// Appends the next size bytes of the spool file as page k when the job can
// hold them and they load as a metafile; any other page is passed over and
// counted as refused.
void AddPage(TStream &spool, TSpoolFile &job, TReaderState &state, int k, DWORD size) {
  if (!job.CanHoldPage(size)) {
    SkipBytes(spool, size);
    ++state.RefusedPages;
    return;
  }
  state.PageFile = PageFileName(job, k);
  CopyToPageFile(spool, state.PageFile, size);
  if (IsMetafilePage(state.PageFile))
    job.AppendPageFile(state.PageFile);
  else
    ++state.RefusedPages;
  DeleteIfExists(state.PageFile);
  state.PageFile.clear();
}

std::string FileNamePart(const std::string &text) {
  const std::size_t p = text.find_last_of("\\:");
  return p == std::string::npos ? text : text.substr(p + 1);
}

// Text up to the first zero byte.
std::string ZeroTerminated(const std::vector<char> &bytes) {
  const auto zero = std::find(bytes.begin(), bytes.end(), '\0');
  return std::string(bytes.begin(), zero);
}

} // namespace

bool ConvertNTSpoolFile(const std::string &spoolFileName, TSpoolReading *reading,
                        TStream *claimed) {
  return RunReader(spoolFileName, claimed, true, reading,
                   [](TStream &spool, TSpoolFile &job, TReaderState &state) {
                     if (!ReadSpoolDocumentName(spool, job))
                       return false;
                     const long long size = spool.Size();
                     DWORD pageSize = 0;
                     for (int k = 1; ReadNTRecordSize(spool, pageSize); ++k) {
                       AddPage(spool, job, state, k, pageSize);
                       if (spool.Position() >= size)
                         break;
                     }
                     return true;
                   });
}

bool Convert2kSpoolFile(const std::string &spoolFileName, TSpoolReading *reading,
                        TStream *claimed) {
  return RunReader(spoolFileName, claimed, true, reading,
                   [](TStream &spool, TSpoolFile &job, TReaderState &state) {
                     if (!ReadSpoolDocumentName(spool, job))
                       return false;
                     const long long size = spool.Size();
                     for (int k = 1;; ++k) {
                       DWORD pageSize = 0;
                       if (!FindNextEmf(spool, pageSize) || pageSize == 0)
                         break;
                       AddPage(spool, job, state, k, pageSize);
                       if (spool.Position() >= size)
                         break;
                     }
                     return true;
                   });
}

namespace {

// Appends a page file of the 9x spooler through a copy of its own: the
// spooler's file stays until the job holding it is written, so that a job
// the system fails to write loses no page of a spool file read again.
void AddPageFile(const std::string &path, TSpoolFile &job, TReaderState &state) {
  // A page file named twice is one page.
  if (std::find(state.TakenFiles.begin(), state.TakenFiles.end(), path) != state.TakenFiles.end())
    return;
  {
    TFileStream page(path, fmOpenRead | fmShareDenyWrite);
    if (!job.CanHoldPage(page.Size())) {
      ++state.RefusedPages;
      return;
    }
    state.PageFile = PageFileName(job, int(state.TakenFiles.size()) + 1);
    CopyToPageFile(page, state.PageFile, static_cast<DWORD>(page.Size()));
  }
  job.AppendPageFile(state.PageFile);
  state.PageFile.clear();
  state.TakenFiles.push_back(path);
}

// The records of a 9x spool file: the document name and the page files;
// false when a record does not fit into the file.
bool Read9xRecords(TStream &spool, const std::string &spoolFileName, TSpoolFile &job,
                   TReaderState &state, std::string &name) {
  const long long size = spool.Size();
  spool.Seek(8, soFromBeginning);
  while (spool.Position() < size) {
    const long long start = spool.Position();
    unsigned char tag[4];
    DWORD recordSize = 0;
    spool.ReadBuffer(tag, sizeof(tag));
    spool.ReadBuffer(&recordSize, sizeof(recordSize));
    // A record must hold its own header and end inside the file.
    if (recordSize < 8 || start + recordSize > size)
      return false;
    const long long end = start + recordSize;
    if (tag[0] != DevModeTag && std::memcmp(tag, "STD", 3) == 0) {
      name.clear();
      if (recordSize >= 12) {
        std::int32_t offset = 0;
        spool.ReadBuffer(&offset, sizeof(offset));
        const long long text = start + offset;
        if (offset >= 0 && text <= end) {
          std::vector<char> bytes(static_cast<std::size_t>(end - text));
          spool.Seek(text, soFromBeginning);
          spool.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()));
          name = FileNamePart(ZeroTerminated(bytes));
        }
      }
    } else if (tag[0] != DevModeTag && std::memcmp(tag, "FTM", 3) == 0) {
      // At most the field's 261 bytes are taken; a longer path is cut.
      std::vector<char> field(PagePathField, '\0');
      const int take = static_cast<int>(std::min<long long>(recordSize - 8, PagePathField));
      spool.ReadBuffer(field.data(), take);
      const std::string path = ZeroTerminated(field);
      if (FileExists(path) && IsAcceptedPageFile(path, spoolFileName)) {
        // A page file that does not load stays where the spooler left it.
        if (IsMetafilePage(path))
          AddPageFile(path, job, state);
        else
          ++state.RefusedPages;
      }
    }
    spool.Seek(end, soFromBeginning);
  }
  return true;
}

} // namespace

bool Convert9xSpoolFile(const std::string &spoolFileName, TSpoolReading *reading,
                        TStream *claimed) {
  return RunReader(spoolFileName, claimed, false, reading,
                   [&spoolFileName](TStream &spool, TSpoolFile &job, TReaderState &state) {
                     // The name is set after the pages, with the count of
                     // pages appended, also when the reading breaks off.
                     std::string name;
                     try {
                       const bool finished = Read9xRecords(spool, spoolFileName, job, state, name);
                       job.SetDocument(name, job.PageCount());
                       return finished;
                     } catch (...) {
                       job.SetDocument(name, job.PageCount());
                       throw;
                     }
                   });
}
