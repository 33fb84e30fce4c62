#pragma once
// The job store inside the engine: taking spool files, naming new job
// files and reopening the newest job of a document to add records.
#include "engine/jobstore/SpoolFile.h"
#include "platform/vcl/SysUtils.h"
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Serialises the number search of NextJobFileName within the process.
extern std::mutex JobNameLock;

// The first free job file name S + n + ".dat" (n >= 1); not created. A new
// job takes its name only once it is saved whole, by a rename that never
// replaces, going on to the next number when another process took it first.
std::string NextJobFileName();
// What a scan did not turn into a complete job, for the tools to tell.
struct TSpoolFileNote {
  std::string SpoolFile; // as the scan found it
  std::string KeptAs;    // the name it stays under; empty when it is gone
  std::string Reason;
  // The system could not write its job (a full disk, say): nothing is wrong
  // with the spool file, which the next scan reads again.
  bool WriteFailed = false;
};

// Renames one spool file of the directory walk, reads it with the reader of
// this system's family and removes it; true (and count + 1) when taken. A
// spool file whose pages are not all in a job, or that this system has no
// reader for, is kept instead: moved aside as "incomplete_" n or
// "unreadable_" n, ".spool" (".xps" for an XPS document). One whose job the
// system fails to write is left under its reading name and not taken. Each
// of these adds a note.
bool ProcessSpoolFile(const std::string &spoolFolder, const TSearchRec &entry, std::int16_t &count,
                      std::vector<TSpoolFileNote> *notes = nullptr);
// Takes every finished spool file of the spool folder (count + 1 for each)
// after removing dead temporary files. A failure to write a job ends the
// scan: the spool files after it would meet the same full disk.
void ScanSpoolFolder(std::int16_t &count, std::vector<TSpoolFileNote> *notes = nullptr);
// Opens the newest job of that document name for editing in job.
bool OpenJobForDocument(const std::u16string &documentName, TSpoolFile *job);

// True when path names a file directly inside folder (a Windows folder path
// ending with a backslash): '/' counts as '\', a path with a "." or ".."
// component never does, and the two folders are compared as the host's
// folders they name, so that on a case-sensitive file system "spool" is
// not "Spool".
bool IsFileInFolder(const std::string &path, const std::string &folder);
