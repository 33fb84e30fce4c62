// Opens arbitrary bytes as a job file and runs every reading operation of
// TSpoolFile on it, then reopens it for editing, adds a record and saves.
#include "common/UGlobal.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/SysUtils.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The job file under two names: spoolFolder is the engine's path to the folder, and jobHost is the
// host path of fuzz.dat in that folder. Inputs are written through jobHost and opened through
// spoolFolder.
std::string spoolFolder;
std::string jobHost;

void PrepareMachine() {
  const char *machine = std::getenv("QL_MACHINE");
  std::string root;
  if (machine == nullptr || *machine == '\0') {
    char templ[] = "/tmp/fuzz_jobfile-XXXXXX";
    // A new temporary root is made when QL_MACHINE is unset or empty. It is exported so that the
    // rest of the process uses the same root.
    root = mkdtemp(templ);
    setenv("QL_MACHINE", root.c_str(), 1);
  } else {
    root = machine;
  }
  const std::string product = root + "/product";
  std::filesystem::create_directories(product + "/Spool");
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr);
  const std::string value = ql::ToWindowsPath(product) + "\\";
  // The size counts the terminating null, as REG_SZ data needs.
  RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                 DWORD(value.size() + 1));
  RegCloseKey(key);
  // Read only after the Root value has been written.
  spoolFolder = GetSpoolFolder();
  jobHost = product + "/Spool/fuzz.dat";
}

void ReadEverything(TSpoolFile &job) {
  TSpoolHeader header{};
  job.GetHeader(header);
  const std::int32_t pages = job.PageCount();
  // Runs from index 0 to one past the last page, capped at 64, so that out-of-range indexes are
  // exercised on both ends. Each extracted file is deleted right away.
  for (std::int32_t i = 0; i <= pages + 1 && i <= 64; ++i) {
    std::string pageFile;
    try {
      job.ExtractPage(i, true, pageFile);
    } catch (const EStreamError &) {
    }
    if (!pageFile.empty())
      DeleteFile(pageFile);
  }
  for (const TRecordGroup &group : std::vector<TRecordGroup>(job.Groups)) {
    const std::int32_t count = job.RecordCount(group.Page);
    // The loop also reads one index past the last record (k == count).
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  PrepareMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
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
  // Reopens the input for editing, adds one heading record on page 1, saves it, and reads the
  // result back. EStreamError is an expected outcome for malformed input.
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
  return 0;
}
