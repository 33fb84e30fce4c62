#include "common/UGlobal.h"
#include "engine/jobstore/JobStore.h"
#include "engine/jobstore/SpoolReaders.h"
#include "platform/base/ByteView.h"
#include "platform/base/WinNls.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/GdiDc.h"
#include "platform/spooler/WinSpool.h"
#include "platform/vcl/Classes.h"
#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr DWORD SpoolVersion = 0x00010000;
constexpr DWORD DevModeRecord = 3;
constexpr DWORD EmfSignature = 0x464D4520; // " EMF"
constexpr int ChunkSize = 4097;
constexpr int ProbeSize = 100;

DWORD ReadDword(TStream &spool) {
  DWORD value = 0;
  spool.ReadBuffer(&value, sizeof(value));
  return value;
}

// Offsets are signed 32-bit in the readers: a negative one cannot be reached.
bool SeekTo(TStream &spool, DWORD offset) {
  const auto target = static_cast<std::int32_t>(offset);
  return target >= 0 && spool.Seek(target, soFromBeginning) == target;
}

std::string FileNamePart(const std::string &text) {
  const std::size_t p = text.find_last_of("\\:");
  return p == std::string::npos ? text : text.substr(p + 1);
}

// Whether the file holds the signature " EMF" at candidate + 40 but ends
// before the 100 bytes a metafile header starts with.
bool IsCutSignature(TStream &spool, long long candidate, long long fileSize) {
  if (fileSize < candidate + 44)
    return false;
  unsigned char signature[4];
  spool.Seek(candidate + 40, soFromBeginning);
  spool.ReadBuffer(signature, sizeof(signature));
  return ql::ByteView(signature, sizeof(signature)).U32(0) == EmfSignature;
}

} // namespace

bool ReadSpoolDocumentName(TStream &spool, TSpoolFile &job) {
  const DWORD version = ReadDword(spool);
  const DWORD headerSize = ReadDword(spool);
  const DWORD nameOffset = ReadDword(spool);
  ReadDword(spool); // output offset, not used
  if (version != SpoolVersion)
    return false;
  if (!SeekTo(spool, nameOffset))
    return false;
  std::string name;
  if (nameOffset < headerSize) {
    const long long count = static_cast<long long>(headerSize) - nameOffset;
    // The name must lie in the file: its length is no reason to allocate.
    if (nameOffset + count > spool.Size())
      throw EReadError("Stream read error");
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    spool.ReadBuffer(bytes.data(), static_cast<int>(count));
    const ql::ByteView units(bytes.data(), bytes.size());
    std::u16string wide(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>(units.U16(2 * i));
    const std::size_t zero = wide.find(u'\0');
    if (zero != std::u16string::npos)
      wide.erase(zero);
    name = FileNamePart(ql::WideToAnsi(wide));
  }
  job.SetDocument(name, -1);
  return SeekTo(spool, headerSize);
}

bool ReadNTRecordSize(TStream &spool, DWORD &size) {
  // A device-mode record tells of the paper of the pages after it: the
  // writer gives one before the first page and one before every page on
  // other paper, and none of them is a page.
  const long long end = spool.Size();
  DWORD id = ReadDword(spool);
  while (id == DevModeRecord) {
    const long long next = spool.Position() + 4 + static_cast<long long>(ReadDword(spool));
    if (next > end)
      throw EReadError("Stream read error");
    spool.Seek(next, soFromBeginning);
    if (next == end)
      return false;
    id = ReadDword(spool);
  }
  // The page record's identifier is not tested.
  size = ReadDword(spool);
  return true;
}

bool FindNextEmf(TStream &spool, DWORD &size) {
  size = 0;
  const long long fileSize = spool.Size();
  unsigned char chunk[ChunkSize];
  unsigned char probe[ProbeSize];
  long long position = spool.Position();
  while (position < fileSize) {
    const int length = static_cast<int>(std::min<long long>(ChunkSize, fileSize - position));
    spool.ReadBuffer(chunk, length);
    const long long after = position + length;
    // A short last chunk is searched like any other: a metafile in it is a
    // page.
    for (int i = 0; i < length; ++i) {
      if (chunk[i] != 'E')
        continue;
      // The 'E' of " EMF" lies 41 bytes into a metafile header.
      const long long candidate = after - length + i - 41;
      if (candidate <= 0)
        continue;
      if (fileSize < candidate + ProbeSize) {
        // A signature that the file ends behind is a page cut short.
        if (IsCutSignature(spool, candidate, fileSize))
          throw EReadError("Stream read error");
        return false;
      }
      spool.Seek(candidate, soFromBeginning);
      spool.ReadBuffer(probe, ProbeSize);
      const ql::ByteView fields(probe, ProbeSize);
      const bool header = fields.U32(0) == 1 || fields.U32(40) == EmfSignature;
      const DWORD total = fields.U32(48);
      // A header too small to be one is no page; looking on after it keeps
      // the search from meeting the same header again.
      if (header && (total == 0 || total >= MinEmfHeaderSize)) {
        spool.Seek(candidate, soFromBeginning);
        size = total;
        return true;
      }
      spool.Seek(after, soFromBeginning);
    }
    position = after;
  }
  return false;
}

void CopyToPageFile(TStream &spool, const std::string &fileName, DWORD n) {
  const long long position = spool.Position();
  if (position < 0 || position + static_cast<long long>(n) > spool.Size())
    throw EReadError("Stream read error");
  TFileStream page(fileName, fmCreate | fmShareExclusive);
  std::vector<char> buffer(std::min<std::size_t>(n, 64 * 1024));
  long long left = n;
  while (left > 0) {
    const int part = static_cast<int>(std::min<long long>(left, 64 * 1024));
    spool.ReadBuffer(buffer.data(), part);
    page.WriteBuffer(buffer.data(), part);
    left -= part;
  }
}

bool IsFileOfItsOwn(const std::string &fileName) {
  struct stat info {};
  return ::lstat(ql::ToHostPath(fileName).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_nlink == 1;
}

namespace {

bool SameOwner(const std::string &a, const std::string &b) {
  struct stat first {
  }, second{};
  return ::lstat(ql::ToHostPath(a).c_str(), &first) == 0 &&
         ::lstat(ql::ToHostPath(b).c_str(), &second) == 0 && first.st_uid == second.st_uid;
}

} // namespace

bool IsAcceptedPageFile(const std::string &fileName, const std::string &spoolFileName) {
  if (!IsFileInFolder(fileName, GetSpoolFolder()) &&
      !IsFileInFolder(fileName, ql::spool::Win9xPageFolder()))
    return false;
  // A job file is never a page, whatever its first bytes look like.
  if (SameText(ExtractFileExt(fileName), ".dat"))
    return false;
  if (!IsFileOfItsOwn(fileName) || !SameOwner(fileName, spoolFileName))
    return false;
  try {
    TFileStream page(fileName, fmOpenRead | fmShareDenyNone);
    unsigned char head[44] = {};
    if (page.Read(head, sizeof(head)) != int(sizeof(head)))
      return false;
    const ql::ByteView fields(head, sizeof(head));
    return fields.U32(0) == 1 && fields.U32(40) == EmfSignature;
  } catch (const Exception &) {
    return false;
  }
}

bool IsMetafilePage(const std::string &fileName) {
  HENHMETAFILE emf = GetEnhMetaFileA(fileName.c_str());
  if (emf == nullptr)
    return false;
  DeleteEnhMetaFile(emf);
  return true;
}
