#include "engine/jobstore/SpoolReaders.h"
#include "common/UGlobal.h"
#include "engine/jobstore/JobStore.h"
#include "platform/vcl/Classes.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char DevModeTag = 5;
constexpr std::size_t PagePathField = 261;

void DeleteIfExists(const std::string &fileName) {
  if (!fileName.empty() && FileExists(fileName))
    DeleteFile(fileName);
}

// The frame every reader shares: the spool file must be free, the job file
// is started before anything is read, and any error ends the reading with
// false. The page file under way is removed then; the job file stays empty
// and the job object's temporary files go with it.
template <typename Read>
bool RunReader(const std::string &spoolFileName, bool removeShadow, Read read) {
  if (!FileExists(spoolFileName) || IsFileLocked(spoolFileName, true))
    return false;
  // A link would publish whatever file it reaches as a job.
  if (!IsFileOfItsOwn(spoolFileName))
    return false;
  if (removeShadow)
    DeleteIfExists(ChangeFileExt(spoolFileName, ".shd"));
  std::string pageFile;
  try {
    TFileStream spool(spoolFileName, fmOpenRead | fmShareDenyNone);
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

std::string PageFileName(int k) {
  return GetSpoolFolder() + IntToStr(k) + ".tmp";
}

void AddPage(TStream &spool, TSpoolFile &job, std::string &pageFile, int k, DWORD size) {
  pageFile = PageFileName(k);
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

} // namespace

bool ConvertNTSpoolFile(const std::string &spoolFileName) {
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

bool Convert2kSpoolFile(const std::string &spoolFileName) {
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

bool Convert9xSpoolFile(const std::string &spoolFileName) {
  return RunReader(spoolFileName, false, [](TStream &spool, TSpoolFile &job, std::string &) {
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
        if (FileExists(path) && IsAcceptedPageFile(path))
          job.AppendPageFile(path);
      }
      spool.Seek(end, soFromBeginning);
    }
    job.SetDocument(name, job.PageCount());
    return true;
  });
}
