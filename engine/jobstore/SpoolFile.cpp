#include "engine/jobstore/SpoolFile.h"
#include "common/UGlobal.h"
#include "engine/jobstore/LinkedFile.h"
#include "engine/jobstore/NewFileStream.h"
#include "platform/fs/WinFiles.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::int64_t HeaderSize = sizeof(TSpoolHeader);    // 268
constexpr std::int64_t PageTableStart = HeaderSize + 12;     // 280
constexpr std::int64_t TableFixedSize = PageTableStart + 12; // 292
constexpr std::int64_t RecordHeaderSize = sizeof(TRecordHeader);
constexpr int CopyChunk = 64 * 1024;

// Reads up to count bytes at offset; a short stream reads as far as it goes
// and leaves the rest of the buffer as it was.
void ReadAt(TStream &stream, std::int64_t offset, void *buffer, int count) {
  stream.Seek(offset, soFromBeginning);
  stream.Read(buffer, count);
}

// Copies exactly count bytes from source's position to target's position.
void CopyBytes(TStream &source, TStream &target, std::int64_t count) {
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::int64_t>(count, CopyChunk)));
  while (count > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(count, CopyChunk));
    source.ReadBuffer(chunk.data(), n);
    target.WriteBuffer(chunk.data(), n);
    count -= n;
  }
}

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Number of whole entries of entrySize that fit between start and end.
std::int64_t EntriesThatFit(std::int64_t start, std::int64_t end, std::int64_t entrySize) {
  return end > start ? (end - start) / entrySize : 0;
}

void DeleteIfExists(const std::string &fileName) {
  if (FileExists(fileName))
    DeleteFile(fileName);
}

// Numbers tried before a temporary or job name is given up.
constexpr int NameAttempts = 1000;

// Whether a file starts as a job file does: the header block's type and
// size, then the page table's as far as the file holds them. Text, random
// bytes or a file of another format are no job, whatever their size.
bool HoldsJobBlocks(TStream &stream) {
  const std::int64_t size = stream.Size();
  std::int32_t header[2] = {};
  if (size < std::int64_t(sizeof(header)))
    return false;
  ReadAt(stream, 0, header, sizeof(header));
  if (header[0] != btHeader || header[1] != HeaderSize)
    return false;
  std::int32_t table[2] = {btPageTable, 12};
  ReadAt(stream, HeaderSize, table, int(std::clamp<std::int64_t>(size - HeaderSize, 0, 8)) / 4 * 4);
  return table[0] == btPageTable && table[1] == 12;
}

// A temporary file of this object's number made anew; a leftover of that
// name that nothing holds is removed first.
std::unique_ptr<THandleStream> CreateFresh(const std::string &fileName) {
  DeleteIfExists(fileName);
  std::unique_ptr<THandleStream> stream = TNewFileStream::TryCreate(fileName);
  if (!stream)
    throw EFCreateError("Cannot create file " + fileName);
  return stream;
}

// n when the name is the spool folder's job name S + n + ".dat", else 0.
int JobNumber(const std::string &name, const std::string &spoolFolder) {
  const std::size_t head = spoolFolder.size();
  if (name.size() <= head + 4 || name.size() > head + 4 + 9 ||
      !SameText(name.substr(0, head), spoolFolder) ||
      !SameText(name.substr(name.size() - 4), ".dat"))
    return 0;
  const std::string digits = name.substr(head, name.size() - head - 4);
  if (digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::stoi(digits);
}

// Gives a finished new job its name by a rename that never replaces, so
// that the name is taken at that moment by one job only. A job name that
// another process has taken by then goes on to the next number; any other
// name is replaced.
std::string PublishNewJob(const std::string &temp, std::string name) {
  const std::string S = GetSpoolFolder();
  int n = JobNumber(name, S);
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    if (MoveFileA(temp.c_str(), name.c_str()))
      return name;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      break;
    if (n <= 0) {
      if (MoveFileExA(temp.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING))
        return name;
      break;
    }
    name = S + IntToStr(++n) + ".dat";
  }
  throw EFCreateError("Cannot create file " + name);
}

} // namespace

TSpoolFile::TSpoolFile() = default;

TSpoolFile::~TSpoolFile() {
  if (HoldsFiles()) {
    try {
      Close();
    } catch (...) {
    }
  }
}

std::string TSpoolFile::TempName(const char *suffix) const {
  return GetSpoolFolder() + IntToStr(TempNumber) + suffix;
}

std::int64_t TSpoolFile::JobSize() const {
  return JobStream ? JobStream->Size() : 0;
}

// The object's number is the first drawn whose page data file can be made
// new: no two objects alive, in this process or another, share a number,
// and so none shares a temporary file.
void TSpoolFile::MakeTempFiles() {
  for (int attempt = 0; !PageTemp; ++attempt) {
    if (attempt == NameAttempts)
      throw EFCreateError("Cannot create file " + TempName("save.tmp"));
    TempNumber = Random(30000);
    PageTemp = TNewFileStream::TryCreate(TempName("save.tmp"));
  }
  PageTempName = TempName("save.tmp");
  RecordTempName = TempName("act.tmp");
  RecordTemp = CreateFresh(RecordTempName);
}

void TSpoolFile::CreateNew(const std::string &fileName) {
  if (IsOpen || HoldsFiles())
    Close();
  Groups.clear();
  RecordBlock.Count = 0;
  SavedFileName.clear();
  MakeTempFiles();
  JobTempName = TempName("job.tmp");
  JobStream = CreateFresh(JobTempName);
  JobFileName = fileName;
  Pages.clear();
  PageBlock.Count = 0;
  Mode = 1;
  IsOpen = true;
}

bool TSpoolFile::Open(const std::string &fileName) {
  if (!FileExists(fileName) || IsFileLocked(fileName, false) || IsLinkedFile(fileName))
    return false;
  auto stream = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareExclusive);
  if (!HoldsJobBlocks(*stream))
    return false;
  if (IsOpen || HoldsFiles())
    Close();
  JobStream = std::move(stream);
  TempNumber = Random(30000);
  Mode = 0;
  IsOpen = true;
  ReadTables();
  return true;
}

bool TSpoolFile::OpenForEdit(const std::string &fileName) {
  if (!FileExists(fileName) || IsFileLocked(fileName, false) || IsLinkedFile(fileName))
    return false;
  auto stream = std::make_unique<TFileStream>(fileName, fmOpenReadWrite | fmShareExclusive);
  if (!HoldsJobBlocks(*stream))
    return false;
  if (IsOpen || HoldsFiles())
    Close();
  Groups.clear();
  RecordBlock.Count = 0;
  SavedFileName.clear();
  JobStream = std::move(stream);
  JobFileName = fileName;
  MakeTempFiles();
  Mode = 2;
  IsOpen = true;
  ReadTables();
  CopyPageData();
  CopyRecordData();
  PageTemp->SetPosition(0);
  return true;
}

// Reads the header and the two tables. Counts are cut to the entries the
// file really holds, so a truncated or damaged job reads as one with fewer
// (or no) pages and groups and nothing is sized from an unchecked count.
void TSpoolFile::ReadTables() {
  const std::int64_t size = JobSize();
  ReadAt(*JobStream, 0, &Header, sizeof(Header));
  ReadAt(*JobStream, HeaderSize, &PageBlock, sizeof(PageBlock));

  const std::int64_t storedPages = std::max<std::int32_t>(PageBlock.Count, 0);
  const std::int64_t pages =
      std::min(storedPages, EntriesThatFit(PageTableStart, size, sizeof(TPageEntry)));
  Pages.assign(static_cast<std::size_t>(pages), TPageEntry{});
  for (std::int64_t i = 0; i < pages; ++i)
    ReadAt(*JobStream, PageTableStart + 8 * i, &Pages[i], sizeof(TPageEntry));
  PageBlock.Count = static_cast<std::int32_t>(pages);

  const std::int64_t tableOffset = PageTableStart + 8 * storedPages;
  RecordTableOffset = ClampToInt32(tableOffset);
  Groups.clear();
  if (tableOffset >= size) {
    RecordBlock.Count = 0;
    return;
  }
  ReadAt(*JobStream, tableOffset, &RecordBlock, sizeof(RecordBlock));
  const std::int64_t storedGroups = std::max<std::int32_t>(RecordBlock.Count, 0);
  const std::int64_t groups =
      std::min(storedGroups, EntriesThatFit(tableOffset + 12, size, sizeof(TRecordGroup)));
  Groups.assign(static_cast<std::size_t>(groups), TRecordGroup{});
  for (std::int64_t j = 0; j < groups; ++j)
    ReadAt(*JobStream, tableOffset + 12 + 12 * j, &Groups[j], sizeof(TRecordGroup));
  RecordBlock.Count = static_cast<std::int32_t>(groups);

  // No group claims more records than could follow its offset, and the
  // groups together claim no more than the file could hold behind its
  // tables: records belong to one group each, so groups that overlap cannot
  // make the work of a count or an edit grow with groups times records.
  std::int64_t unclaimed = EntriesThatFit(DataStart(), size, RecordHeaderSize);
  for (TRecordGroup &group : Groups) {
    const bool inside = group.Offset >= 0 && group.Offset < size;
    const std::int64_t fit = inside ? EntriesThatFit(group.Offset, size, RecordHeaderSize) : 0;
    const std::int64_t count = std::clamp<std::int64_t>(group.Count, 0, std::min(fit, unclaimed));
    group.Count = static_cast<std::int32_t>(count);
    unclaimed -= count;
  }
}

std::int64_t TSpoolFile::DataStart() const {
  return TableFixedSize + 8 * std::int64_t(Pages.size()) + 12 * std::int64_t(Groups.size());
}

// The page data lies between the tables and the first group's records.
void TSpoolFile::CopyPageData() {
  const std::int64_t size = JobSize();
  const std::int64_t dataStart = DataStart();
  std::int64_t end = Groups.empty() ? size : Groups.front().Offset;
  end = std::min(end, size);
  if (end <= dataStart)
    return;
  JobStream->SetPosition(dataStart);
  CopyBytes(*JobStream, *PageTemp, end - dataStart);
}

// Carries the stored records over into RecordTemp, group after group, so
// that an edit keeps them. Group offsets become positions in RecordTemp,
// as for records added to a new job; a record that runs past the end of the
// file ends its group. All records together cannot be larger than the file
// behind its tables, which bounds what overlapping groups can copy.
void TSpoolFile::CopyRecordData() {
  const std::int64_t size = JobSize();
  std::int64_t room = std::max<std::int64_t>(size - DataStart(), 0);
  for (TRecordGroup &group : Groups) {
    const std::int64_t newOffset = RecordTemp->Size();
    std::int64_t pos = group.Offset;
    std::int32_t kept = 0;
    for (std::int32_t k = 0; k < group.Count; ++k) {
      if (pos < 0 || pos + RecordHeaderSize > size)
        break;
      TRecordHeader header{};
      ReadAt(*JobStream, pos, &header, sizeof(header));
      if (header.Length < 0 || pos + RecordHeaderSize + header.Length > size)
        break;
      if (RecordHeaderSize + header.Length > room)
        break;
      room -= RecordHeaderSize + header.Length;
      JobStream->SetPosition(pos);
      RecordTemp->SetPosition(RecordTemp->Size());
      CopyBytes(*JobStream, *RecordTemp, RecordHeaderSize + header.Length);
      pos += RecordHeaderSize + header.Length;
      ++kept;
    }
    group.Offset = ClampToInt32(newOffset);
    group.Count = kept;
  }
}

void TSpoolFile::Close() {
  DeletePageFiles();
  JobStream.reset();
  PageTemp.reset();
  RecordTemp.reset();
  JobTemp.reset();
  for (std::string *name : {&PageTempName, &RecordTempName, &JobTempName}) {
    if (!name->empty())
      DeleteIfExists(*name);
    name->clear();
  }
  JobFileName.clear();
  IsOpen = false;
}

void TSpoolFile::SetDocument(const std::string &documentName, std::int32_t pageCount) {
  std::memset(&Header, 0, sizeof(Header));
  Header.BlockType = btHeader;
  Header.BlockSize = sizeof(TSpoolHeader);
  SetFieldText(Header.DocumentName, sizeof(Header.DocumentName), documentName, 255);
  Header.OSFamily = GetOSFamily();
  PageBlock = TBlockInfo{btPageTable, 12, std::max<std::int32_t>(pageCount, 0)};
}

bool TSpoolFile::CanHoldPage(std::int64_t size) const {
  const std::int64_t offset = PageTemp ? PageTemp->Position() : 0;
  const std::int64_t tables = TableFixedSize + 8 * (std::int64_t(Pages.size()) + 1);
  return size >= 0 && tables + offset + size <= std::numeric_limits<std::int32_t>::max();
}

void TSpoolFile::AppendPageFile(const std::string &fileName) {
  if (!IsOpen || !PageTemp || !FileExists(fileName))
    return;
  {
    TFileStream page(fileName, fmOpenRead | fmShareExclusive);
    const std::int64_t size = page.Size();
    // Offsets and sizes are 32-bit: a page beyond them is refused, never cut.
    if (!CanHoldPage(size))
      throw EWriteError("A page of " + IntToStr(size) + " bytes does not fit into a job file");
    const std::int64_t offset = PageTemp->Position();
    try {
      CopyBytes(page, *PageTemp, size);
    } catch (...) {
      // No part of a page that could not be copied stays in the job.
      PageTemp->SetSize(offset);
      PageTemp->SetPosition(offset);
      throw;
    }
    PageBlock.Count = static_cast<std::int32_t>(Pages.size()) + 1;
    Pages.push_back(TPageEntry{static_cast<std::int32_t>(offset), static_cast<std::int32_t>(size)});
  }
  DeleteFile(fileName);
}

void TSpoolFile::AddRecord(std::int32_t page, std::int32_t size, std::int32_t kind,
                           const void *data) {
  if (!IsOpen || !RecordTemp)
    return;
  // The header states the kind's size: data of another size would shift
  // every later record of the group.
  if (size != RecordKindSize(kind))
    throw EWriteError("A record of kind " + IntToStr(kind) + " holds " +
                      IntToStr(RecordKindSize(kind)) + " bytes, not " + IntToStr(size));
  const std::int64_t room = RecordHeaderSize + size;
  auto found = std::find_if(Groups.begin(), Groups.end(),
                            [page](const TRecordGroup &g) { return g.Page == page; });
  std::int64_t place = 0;
  if (found != Groups.end()) {
    ++found->Count;
    for (auto later = found + 1; later != Groups.end(); ++later)
      later->Offset = ClampToInt32(later->Offset + room);
    place = found->Offset;
    // Make room: everything from the group's start moves back by one record.
    const std::int64_t tail = RecordTemp->Size() - place;
    if (tail > 0) {
      std::vector<char> moved(static_cast<std::size_t>(tail));
      RecordTemp->SetPosition(place);
      RecordTemp->ReadBuffer(moved.data(), static_cast<int>(tail));
      RecordTemp->SetPosition(place + room);
      RecordTemp->WriteBuffer(moved.data(), static_cast<int>(tail));
    }
  } else {
    place = RecordTemp->Size();
    Groups.push_back(TRecordGroup{page, ClampToInt32(place), 1});
  }
  RecordBlock.Count = static_cast<std::int32_t>(Groups.size());
  const TRecordHeader header{btRecord, static_cast<std::int32_t>(RecordHeaderSize), kind,
                             RecordKindSize(kind)};
  RecordTemp->SetPosition(place);
  RecordTemp->WriteBuffer(&header, sizeof(header));
  if (size >= 1 && data != nullptr)
    RecordTemp->WriteBuffer(data, size);
}

void TSpoolFile::Save() {
  // A job opened for reading has nothing to write.
  if (!IsOpen || !JobStream || !PageTemp || !RecordTemp)
    return;
  PageBlock.Count = std::max<std::int32_t>(PageBlock.Count, 0);
  const std::int64_t pageCount = PageBlock.Count;
  const std::int64_t dataStart = TableFixedSize + 8 * pageCount + 12 * std::int64_t(Groups.size());
  // Every offset of the tables is 32-bit: a job that would not fit is not
  // written at all rather than written with offsets cut.
  if (dataStart + PageTemp->Size() + RecordTemp->Size() > std::numeric_limits<std::int32_t>::max())
    throw EWriteError("The job does not fit into a job file");
  // A new job is built in its temporary file; an edited one is written
  // whole into a new one, so that the stored job stays as it was until the
  // new one replaces it.
  if (Mode == 2) {
    JobTempName = TempName("job.tmp");
    JobTemp = CreateFresh(JobTempName);
  }
  THandleStream &out = Mode == 2 ? *JobTemp : *JobStream;
  out.SetPosition(0);
  // A job is known by its blocks' types and sizes, also one whose document
  // was never set.
  Header.BlockType = btHeader;
  Header.BlockSize = sizeof(TSpoolHeader);
  out.WriteBuffer(&Header, sizeof(Header));
  PageBlock.BlockType = btPageTable;
  PageBlock.BlockSize = 12;
  RecordBlock.BlockType = btRecordTable;
  RecordBlock.BlockSize = 12;
  out.WriteBuffer(&PageBlock, sizeof(PageBlock));

  // A page count set above the pages appended gives empty pages.
  if (Pages.size() < std::size_t(pageCount))
    Pages.resize(std::size_t(pageCount), TPageEntry{});
  const std::int64_t pageShift =
      (Mode == 2 && pageCount > 0) ? dataStart - Pages.front().Offset : dataStart;
  for (std::int64_t i = 0; i < pageCount; ++i) {
    Pages[i].Offset = ClampToInt32(Pages[i].Offset + pageShift);
    out.WriteBuffer(&Pages[i], sizeof(TPageEntry));
  }

  const std::int64_t recordBase = PageTemp->Size() + dataStart;
  RecordBlock.Count = static_cast<std::int32_t>(Groups.size());
  out.WriteBuffer(&RecordBlock, sizeof(RecordBlock));
  const std::int64_t groupShift =
      (Mode == 2 && !Groups.empty()) ? recordBase - Groups.front().Offset : recordBase;
  for (TRecordGroup &group : Groups) {
    group.Offset = ClampToInt32(group.Offset + groupShift);
    out.WriteBuffer(&group, sizeof(TRecordGroup));
  }

  PageTemp->SetPosition(0);
  CopyBytes(*PageTemp, out, PageTemp->Size());
  RecordTemp->SetPosition(0);
  CopyBytes(*RecordTemp, out, RecordTemp->Size());
  Publish();
}

// The complete job takes its name. The files are let go first: a file held
// open cannot be renamed.
void TSpoolFile::Publish() {
  JobStream.reset();
  JobTemp.reset();
  if (Mode == 2) {
    if (!MoveFileExA(JobTempName.c_str(), JobFileName.c_str(), MOVEFILE_REPLACE_EXISTING))
      throw EFCreateError("Cannot create file " + JobFileName);
    SavedFileName = JobFileName;
  } else {
    SavedFileName = PublishNewJob(JobTempName, JobFileName);
  }
  JobTempName.clear();
}

void TSpoolFile::GetHeader(TSpoolHeader &header) const {
  header = Header;
}

std::int32_t TSpoolFile::PageCount() const {
  return PageBlock.Count;
}

bool TSpoolFile::HoldsFiles() const {
  return JobStream || PageTemp || RecordTemp || JobTemp || PageLock || !PageFiles.empty();
}

// The page files' number is the first drawn whose file N + "pag.tmp" can
// be made new; the object holds that file open for as long as it has page
// files, which tells other objects and the sweep of dead files that page
// files of that number are in use.
void TSpoolFile::HoldPageNumber() {
  for (int attempt = 0; !PageLock; ++attempt) {
    if (attempt == NameAttempts)
      throw EFCreateError("Cannot create file " + PageLockName);
    PageNumber = attempt == 0 ? TempNumber : Random(30000);
    PageLockName = GetSpoolFolder() + IntToStr(PageNumber) + "pag.tmp";
    PageLock = TNewFileStream::TryCreate(PageLockName);
  }
}

void TSpoolFile::DeletePageFiles() {
  for (const std::string &name : PageFiles)
    DeleteIfExists(name);
  PageFiles.clear();
  PageLock.reset();
  if (!PageLockName.empty())
    DeleteIfExists(PageLockName);
  PageLockName.clear();
}

void TSpoolFile::ExtractPage(std::int32_t i, bool overwrite, std::string &fileName) {
  fileName.clear();
  if (!IsOpen || !JobStream || i < 1 || i > PageCount() || std::size_t(i) > Pages.size())
    return;
  HoldPageNumber();
  fileName = GetSpoolFolder() + IntToStr(PageNumber) + "_" + IntToStr(i) + ".pag";
  const bool made = std::find(PageFiles.begin(), PageFiles.end(), fileName) != PageFiles.end();
  if (!overwrite && made && FileExists(fileName))
    return;
  const TPageEntry page = Pages[i - 1];
  const bool inside =
      page.Offset >= 0 && page.Size >= 0 && std::int64_t(page.Offset) + page.Size <= JobSize();
  if (!inside)
    throw EReadError("Stream read error");
  // Under the number this object holds, a file of the name is its own or
  // one that a dead object left.
  DeleteIfExists(fileName);
  std::unique_ptr<THandleStream> target = TNewFileStream::TryCreate(fileName);
  if (!target)
    throw EFCreateError("Cannot create file " + fileName);
  if (!made)
    PageFiles.push_back(fileName);
  JobStream->SetPosition(page.Offset);
  CopyBytes(*JobStream, *target, page.Size);
}

std::int32_t TSpoolFile::RecordCount(std::int32_t page) const {
  if (!IsOpen)
    return 0;
  for (const TRecordGroup &group : Groups)
    if (group.Page == page)
      return group.Count;
  return 0;
}

std::int32_t TSpoolFile::CountRecordsOfKind(std::int32_t page, std::int32_t kind) {
  if (!IsOpen || !JobStream)
    return 0;
  const std::int64_t size = JobSize();
  std::int32_t count = 0;
  for (const TRecordGroup &group : Groups) {
    if (group.Page != page)
      continue;
    std::int64_t pos = group.Offset;
    for (std::int32_t k = 0; k < group.Count; ++k) {
      if (pos < 0 || pos + RecordHeaderSize > size)
        break;
      TRecordHeader header{};
      ReadAt(*JobStream, pos, &header, sizeof(header));
      if (header.Kind == kind)
        ++count;
      if (header.Length < 0)
        break;
      pos += RecordHeaderSize + header.Length;
    }
  }
  return count;
}

std::int32_t TSpoolFile::CountAllRecordsOfKind(std::int32_t kind) {
  if (!IsOpen)
    return 0;
  // Every group with a key of 1 to PageCount is counted once, which is the
  // sum over those keys.
  std::vector<std::int32_t> keys;
  for (const TRecordGroup &group : Groups)
    if (group.Page >= 1 && group.Page <= PageCount() &&
        std::find(keys.begin(), keys.end(), group.Page) == keys.end())
      keys.push_back(group.Page);
  std::int32_t total = 0;
  for (std::int32_t key : keys)
    total += CountRecordsOfKind(key, kind);
  return total;
}

std::int32_t TSpoolFile::ReadRecord(std::int32_t page, std::int32_t index,
                                    std::vector<BYTE> &data) {
  data.clear();
  if (!IsOpen || !JobStream || index < 0)
    return 1;
  auto group = std::find_if(Groups.begin(), Groups.end(),
                            [page](const TRecordGroup &g) { return g.Page == page; });
  if (group == Groups.end() || index >= group->Count)
    return 1;
  const std::int64_t size = JobSize();
  std::int64_t pos = group->Offset;
  TRecordHeader header{};
  for (std::int32_t k = 0;; ++k) {
    if (pos < 0 || pos + RecordHeaderSize > size)
      return 1;
    ReadAt(*JobStream, pos, &header, sizeof(header));
    if (k == index)
      break;
    if (header.Length < 0)
      return 1;
    pos += RecordHeaderSize + header.Length;
  }
  if (header.Kind < 0 || header.Kind > 8)
    return 1;
  // A record whose data would run past the end of the file is no record.
  if (header.Length < 0 || pos + RecordHeaderSize + header.Length > size)
    return 1;
  if (header.Length > 0) {
    data.assign(std::size_t(header.Length), 0);
    ReadAt(*JobStream, pos + RecordHeaderSize, data.data(), header.Length);
  }
  return header.Kind;
}
