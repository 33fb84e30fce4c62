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

// A spool file that a scanner holds, read through the scanner's stream.
struct ClaimedSpool {
  const std::string &name;
  TStream *stream; // null for a name that is no file of its own
};

const std::string &NameOf(const std::string &spoolFileName) {
  return spoolFileName;
}
const std::string &NameOf(const ClaimedSpool &spool) {
  return spool.name;
}

// The frame every reader shares: the spool file must be free (or held by
// the scanner), the job is started before anything is read, and any error
// ends the reading with false. The page file under way is removed then, and
// the unsaved job with the job object's temporary files.
template <typename Read> bool RunReader(const ClaimedSpool &claimed, bool removeShadow, Read read) {
  const std::string &spoolFileName = claimed.name;
  if (!claimed.stream && (!FileExists(spoolFileName) || IsFileLocked(spoolFileName, true)))
    return false;
  // A link would publish whatever file it reaches as a job.
  if (!IsFileOfItsOwn(spoolFileName))
    return false;
  if (removeShadow)
    DeleteIfExists(ChangeFileExt(spoolFileName, ".shd"));
  std::string pageFile;
  try {
    std::unique_ptr<TFileStream> opened;
    if (!claimed.stream)
      opened = std::make_unique<TFileStream>(spoolFileName, fmOpenRead | fmShareDenyNone);
    TStream &spool = claimed.stream ? *claimed.stream : *opened;
    TSpoolFile job;
    job.CreateNew(NextJobFileName());
    if (!read(spool, job, pageFile))
      return false;
    job.Save();
    job.Close();
    return true;
  } catch (const std::exception &) {
    DeleteIfExists(pageFile);
    return false;
  }
}

template <typename Read>
bool RunReader(const std::string &spoolFileName, bool removeShadow, Read read) {
  return RunReader(ClaimedSpool{spoolFileName, nullptr}, removeShadow, read);
}

// Page file k of a job: the job object's number, which no other object
// alive has, keeps readers in other processes off each other's pages.
std::string PageFileName(const TSpoolFile &job, int k) {
  return GetSpoolFolder() + IntToStr(job.TempNumber) + "_" + IntToStr(k) + ".tmp";
}

void AddPage(TStream &spool, TSpoolFile &job, std::string &pageFile, int k, DWORD size) {
  pageFile = PageFileName(job, k);
  CopyToPageFile(spool, pageFile, size);
  job.AppendPageFile(pageFile);
  pageFile.clear();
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

template <typename Source> bool ReadNT(const Source &spoolFileName) {
  return RunReader(spoolFileName, true, [](TStream &spool, TSpoolFile &job, std::string &page) {
    if (!ReadSpoolDocumentName(spool, job))
      return false;
    const long long size = spool.Size();
    int k = 1;
    do {
      const DWORD pageSize = ReadNTRecordSize(spool);
      AddPage(spool, job, page, k, pageSize);
      ++k;
    } while (spool.Position() < size);
    return true;
  });
}

template <typename Source> bool Read2k(const Source &spoolFileName) {
  return RunReader(spoolFileName, true, [](TStream &spool, TSpoolFile &job, std::string &page) {
    if (!ReadSpoolDocumentName(spool, job))
      return false;
    const long long size = spool.Size();
    for (int k = 1;; ++k) {
      DWORD pageSize = 0;
      if (!FindNextEmf(spool, pageSize) || pageSize == 0)
        break;
      AddPage(spool, job, page, k, pageSize);
      if (spool.Position() >= size)
        break;
    }
    return true;
  });
}

template <typename Source> bool Read9x(const Source &spoolFileName) {
  return RunReader(spoolFileName, false, [&](TStream &spool, TSpoolFile &job, std::string &) {
    const long long size = spool.Size();
    spool.Seek(8, soFromBeginning);
    std::string name;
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
        if (FileExists(path) && IsAcceptedPageFile(path, NameOf(spoolFileName)))
          job.AppendPageFile(path);
      }
      spool.Seek(end, soFromBeginning);
    }
    job.SetDocument(name, job.PageCount());
    return true;
  });
}

} // namespace

bool ConvertNTSpoolFile(const std::string &spoolFileName) {
  return ReadNT(spoolFileName);
}

bool Convert2kSpoolFile(const std::string &spoolFileName) {
  return Read2k(spoolFileName);
}

bool Convert9xSpoolFile(const std::string &spoolFileName) {
  return Read9x(spoolFileName);
}

bool ConvertNTSpoolFile(const std::string &spoolFileName, TStream *claimed) {
  return ReadNT(ClaimedSpool{spoolFileName, claimed});
}

bool Convert2kSpoolFile(const std::string &spoolFileName, TStream *claimed) {
  return Read2k(ClaimedSpool{spoolFileName, claimed});
}

bool Convert9xSpoolFile(const std::string &spoolFileName, TStream *claimed) {
  return Read9x(ClaimedSpool{spoolFileName, claimed});
}
