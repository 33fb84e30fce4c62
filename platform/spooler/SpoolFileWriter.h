#pragma once
// The spool-file layouts a printer DC writes, by Windows family:
// - NT 4: the EMF spool header, then one metafile record per page (the
//   page's whole metafile as its data), the first one and every one on
//   other paper than the page before it preceded by a device-mode record;
// - 2000: the EMF spool header, then per page a metafile-data record
//   holding the page's metafile and the record that points back at it, a
//   page on other paper than the one before preceded by a device-mode
//   record;
// - 95/98/Me: an 8-byte file header, a device-mode record, the document
//   name record ("STD") and one record per page naming the metafile file
//   the spooler keeps beside it ("FTM").
#include "platform/base/WinTypes.h"
#include "platform/gdi/WinGdiTypes.h"

#include <string>
#include <vector>

namespace ql::spool {

enum class SpoolLayout { Nt4, Win2000, Win9x };

// The layout of the emulated family: 95/98/Me, NT 4, or else 2000.
SpoolLayout CurrentSpoolLayout();

// The start of a spool file, before any page (and before the device mode
// of the first page).
std::vector<BYTE> SpoolFileStart(SpoolLayout layout, const std::string &document,
                                 const std::string &output, const DEVMODEA &devMode);
// The device-mode record that tells of the paper of the pages after it;
// nothing in the 9x layout, whose page files carry their size themselves.
std::vector<BYTE> SpoolFileDevMode(SpoolLayout layout, const DEVMODEA &devMode);
// The records of one page. For the 9x layout, metafile is ignored and
// pageFile (Windows text) is named instead.
std::vector<BYTE> SpoolFilePage(SpoolLayout layout, const std::vector<BYTE> &metafile,
                                const std::string &pageFile);
// A spool file is written under a name of its own and takes its final name
// at EndDoc, so that a reader never takes one still being written, nor the
// part of one whose printing program died.
std::string UnfinishedSpoolName(const std::string &spoolPath);
// Gives the complete spool file its final name.
bool ReleaseSpoolFile(const std::string &spoolPath);

// The ".shd" companion of an NT spool file.
std::vector<BYTE> ShadowFile(SpoolLayout layout, DWORD jobId, const std::string &printer,
                             const std::string &document, const std::string &user, DWORD pages,
                             DWORD spoolSize);

} // namespace ql::spool
