// Opens arbitrary bytes as a job file and runs every reading operation of
// TSpoolFile on it, then reopens it for editing, adds a record and saves.
// Once an object is gone, none of its page or temporary files may be left.
// Each input is also applied as edits to a well-formed job made at start-up,
// so that short inputs reach the tables and records behind the 268-byte
// header at once instead of after a long growth of random bytes.
#include "common/UGlobal.h"
#include "engine/jobstore/SpoolFile.h"
#include "fuzz/support/FuzzProduct.h"
#include "platform/vcl/SysUtils.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string spoolFolder;
std::string jobHost;
std::vector<std::uint8_t> wellFormedJob;

// A job with pages of several sizes (one empty) and groups of several kinds,
// one of them keyed to a page that does not exist.
void MakeWellFormedJob() {
  const std::string pageHost = jobHost + ".page";
  TSpoolFile job;
  job.CreateNew(spoolFolder + "fuzz.dat");
  job.SetDocument("Fuzz document", -1);
  for (std::size_t size : {40u, 0u, 30u}) {
    std::ofstream(pageHost, std::ios::binary) << std::string(size, char('A' + size % 26));
    job.AppendPageFile(spoolFolder + "fuzz.dat.page");
  }
  THeadingRecord heading{};
  SetFieldText(heading.Text, sizeof(heading.Text), "Heading", 254);
  heading.Page = 1;
  heading.Level = 1;
  TBookmarkRecord bookmark{};
  bookmark.Page = 1;
  THyperlinkRecord link{};
  link.Page = 3;
  job.AddRecord(1, sizeof(heading), rkHeading, &heading);
  job.AddRecord(1, sizeof(bookmark), rkBookmark, &bookmark);
  job.AddRecord(3, sizeof(link), rkHyperlink, &link);
  job.AddRecord(5, 0, rkDriverTextMarker, nullptr);
  job.Save();
  job.Close();
  std::ifstream in(jobHost, std::ios::binary);
  wellFormedJob.assign(std::istreambuf_iterator<char>(in), {});
}

// The well-formed job changed by the input: when the first byte is odd, the
// next two bytes give the length it is cut to; then every three bytes write
// one byte (the third) at an offset (the first two, modulo the length).
// Single bytes are enough to make any count, offset or size negative or huge.
std::vector<std::uint8_t> EditedJob(const std::uint8_t *data, std::size_t size) {
  std::vector<std::uint8_t> job = wellFormedJob;
  std::size_t at = 0;
  if (size >= 3 && (data[0] & 1) != 0) {
    job.resize(std::size_t(data[1] | data[2] << 8) % (job.size() + 1));
    at = 3;
  } else if (size >= 1) {
    at = 1;
  }
  for (; at + 3 <= size && !job.empty(); at += 3)
    job[std::size_t(data[at] | data[at + 1] << 8) % job.size()] = data[at + 2];
  return job;
}

void PrepareMachine() {
  const std::string product = fuzz::PrepareProduct("jobfile");
  spoolFolder = GetSpoolFolder();
  jobHost = product + "/Spool/fuzz.dat";
}

void ReadEverything(TSpoolFile &job) {
  TSpoolHeader header{};
  job.GetHeader(header);
  const std::int32_t pages = job.PageCount();
  // Pages are extracted twice, the second time keeping the first file; the
  // object removes them when it is closed.
  for (std::int32_t i = 0; i <= pages + 1 && i <= 64; ++i) {
    for (bool overwrite : {true, false}) {
      std::string pageFile;
      try {
        job.ExtractPage(i, overwrite, pageFile);
      } catch (const EStreamError &) {
      }
    }
  }
  for (const TRecordGroup &group : std::vector<TRecordGroup>(job.Groups)) {
    const std::int32_t count = job.RecordCount(group.Page);
    for (std::int32_t k = 0; k <= count && k < 64; ++k) {
      std::vector<BYTE> data;
      job.ReadRecord(group.Page, k, data);
    }
    for (std::int32_t kind = 0; kind <= 9; ++kind)
      job.CountRecordsOfKind(group.Page, kind);
  }
  for (std::int32_t kind = 0; kind <= 9; ++kind)
    job.CountAllRecordsOfKind(kind);
}

// Aborts when the spool folder holds anything but the job file.
void CheckNothingLeft() {
  for (const auto &entry :
       std::filesystem::directory_iterator(std::filesystem::path(jobHost).parent_path()))
    if (entry.path() != jobHost)
      std::abort();
}

// Stores the bytes as the job file and runs every reading operation on it;
// then edits it, saves and reads it again.
void RunOnJob(const std::uint8_t *data, std::size_t size) {
  {
    std::ofstream out(jobHost, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
  }
  const std::string path = spoolFolder + "fuzz.dat";
  {
    TSpoolFile job;
    if (job.Open(path))
      ReadEverything(job);
  }
  try {
    TSpoolFile edit;
    if (edit.OpenForEdit(path)) {
      THeadingRecord heading{};
      edit.AddRecord(1, sizeof(heading), rkHeading, &heading);
      edit.Save();
      edit.Close();
      TSpoolFile job;
      if (job.Open(path))
        ReadEverything(job);
    }
  } catch (const EStreamError &) {
  }
  CheckNothingLeft();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  PrepareMachine();
  MakeWellFormedJob();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  RunOnJob(data, size);
  const std::vector<std::uint8_t> edited = EditedJob(data, size);
  RunOnJob(edited.data(), edited.size());
  return 0;
}
