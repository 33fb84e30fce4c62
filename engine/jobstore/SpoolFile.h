#pragma once
// TSpoolFile: the container of one printed job (header, page table, record
// table, the pages' metafile data and the annotation records). It builds
// new jobs page by page, reopens jobs to add records and reads stored jobs.
#include "engine/jobstore/SpoolDefs.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class THandleStream;

class TSpoolFile {
public:
  TSpoolFile();
  ~TSpoolFile();
  TSpoolFile(const TSpoolFile &) = delete;
  TSpoolFile &operator=(const TSpoolFile &) = delete;

  // Starts a new job to be saved as fileName. Nothing of that name exists
  // before Save: the job is written under a temporary name and takes its
  // name only when complete. A job name S + n + ".dat" that is taken by then
  // goes on to the next free number; another name is replaced.
  void CreateNew(const std::string &fileName);
  // Opens a stored job for reading; false (nothing changed) when the file
  // is missing, in use or no job file (its blocks do not start as a job
  // file's do).
  bool Open(const std::string &fileName);
  // Opens a stored job to add records; its pages and records are kept.
  bool OpenForEdit(const std::string &fileName);
  // Frees the streams and deletes the temporary files and the page files
  // this object extracted; does not save.
  void Close();

  void SetDocument(const std::string &documentName, std::int32_t pageCount);
  // Appends the file's bytes as the next page and deletes the file. A page
  // the job file cannot hold raises EWriteError; nothing is appended then
  // and the file stays.
  void AppendPageFile(const std::string &fileName);
  // True when a next page of that size fits into the job file (its offsets
  // and sizes are 32-bit).
  bool CanHoldPage(std::int64_t size) const;
  // Adds a record at the front of the group of page key `page`; size must
  // be RecordKindSize(kind), else EWriteError and nothing is written.
  void AddRecord(std::int32_t page, std::int32_t size, std::int32_t kind, const void *data);
  // Writes the whole job file: under a temporary name, which then becomes
  // the job's name, so that no reader ever meets a job half written. A job
  // larger than a job file can be raises EWriteError before anything is
  // written.
  void Save();
  // The name the job was saved under (empty before Save).
  const std::string &SavedName() const { return SavedFileName; }

  void GetHeader(TSpoolHeader &header) const;
  std::int32_t PageCount() const;
  // Writes page i (1-based) to a file of its own in the spool folder and
  // gives its name; an empty name for a page outside the job. Without
  // overwrite, a page file this object extracted before is kept as it is.
  // Page files are named S + N + "_" + i + ".pag" under a number N that the
  // object holds (its file S + N + "pag.tmp" is open while the object has
  // page files), so no two objects alive share a page file name; they go
  // at Close at the latest.
  void ExtractPage(std::int32_t i, bool overwrite, std::string &fileName);
  std::int32_t RecordCount(std::int32_t page) const;
  std::int32_t CountRecordsOfKind(std::int32_t page, std::int32_t kind);
  std::int32_t CountAllRecordsOfKind(std::int32_t kind);
  // The kind of record `index` of page `page`'s group with its data; 1 when
  // there is no such record.
  std::int32_t ReadRecord(std::int32_t page, std::int32_t index, std::vector<BYTE> &data);

  bool IsOpen = false;
  BYTE Mode = 0; // 0 read, 1 new, 2 edit
  TSpoolHeader Header{};
  TBlockInfo PageBlock{};
  std::vector<TPageEntry> Pages;
  TBlockInfo RecordBlock{};
  std::int32_t RecordTableOffset = 0;
  std::int32_t TempNumber = 0;
  std::vector<TRecordGroup> Groups;

private:
  void ReadTables();
  void MakeTempFiles();
  void Publish();
  void CopyPageData();
  void CopyRecordData();
  bool HoldsFiles() const;
  void HoldPageNumber();
  void DeletePageFiles();
  std::string TempName(const char *suffix) const;
  std::int64_t JobSize() const;
  // Offset of the first page: behind the header and both tables as read.
  std::int64_t DataStart() const;

  std::unique_ptr<THandleStream> JobStream;
  std::unique_ptr<THandleStream> PageTemp;
  std::unique_ptr<THandleStream> RecordTemp;
  std::unique_ptr<THandleStream> JobTemp;  // the job being saved
  std::unique_ptr<THandleStream> PageLock; // holds the number of the page files
  std::string PageTempName;
  std::string RecordTempName;
  std::string JobTempName;
  std::string PageLockName;
  std::int32_t PageNumber = 0;        // of the page files
  std::vector<std::string> PageFiles; // extracted, not yet deleted
  std::string JobFileName;            // the name the job is made or edited under
  std::string SavedFileName;
};
