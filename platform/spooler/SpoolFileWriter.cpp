/*
 * Builds the byte images of spool files and their NT shadow companions, one function per record
 * kind, for the three layouts that CurrentSpoolLayout chooses between. Each builder returns a
 * fresh vector that the printer DC appends to the open spool file, so the file's layout follows
 * from the order of calls: start, then per page an optional device-mode record and the page
 * records. Lengths and offsets are computed here from the sizes of the texts and metafiles, and
 * strings go out as UTF-16 with a two-byte terminator.
 */
#include "platform/spooler/SpoolFileWriter.h"

#include "platform/base/WinNls.h"
#include "platform/base/WinSystem.h"
#include "platform/fs/WinFiles.h"

#include <cstring>

namespace ql::spool {
namespace {

constexpr DWORD kSpoolVersion = 0x00010000;
constexpr DWORD kMetafile = 1;       // NT 4 page record
constexpr DWORD kDevMode = 3;        // device-mode record
constexpr DWORD kMetafileData = 0xC; // 2000 page record
constexpr DWORD kMetafileExt = 0xD;  // points back at the page record

// Copies the value's four bytes in host byte order.
void Put32(std::vector<BYTE> &out, DWORD v) {
  BYTE b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

void PutWide(std::vector<BYTE> &out, const std::u16string &text) {
  for (char16_t c : text) {
    out.push_back(BYTE(c & 0xFF));
    out.push_back(BYTE(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

void Pad4(std::vector<BYTE> &out) {
  // Rounds the size up to a multiple of four, e.g. a size of 22 grows to 24.
  while (out.size() % 4)
    out.push_back(0);
}

// The device mode in the wide form NT keeps in spool files.
std::vector<BYTE> WideDevMode(const DEVMODEA &mode) {
  std::vector<BYTE> out;
  std::string name(reinterpret_cast<const char *>(mode.dmDeviceName),
                   strnlen(reinterpret_cast<const char *>(mode.dmDeviceName), CCHDEVICENAME));
  std::u16string wide = AnsiToWide(name);
  // Names are truncated or zero-filled to exactly CCHDEVICENAME wide characters, so the fields
  // after them keep fixed offsets.
  wide.resize(CCHDEVICENAME);
  for (char16_t c : wide) {
    out.push_back(BYTE(c & 0xFF));
    out.push_back(BYTE(c >> 8));
  }
  const BYTE *fields = reinterpret_cast<const BYTE *>(&mode.dmSpecVersion);
  size_t middle = offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion);
  size_t at = out.size();
  out.insert(out.end(), fields, fields + middle);
  WORD size = 220; // the wide record's size
  // Offset 4 from dmSpecVersion is dmSize, past the two 16-bit version words; it is overwritten
  // because the copied ANSI size does not describe the wide form.
  std::memcpy(out.data() + at + 4, &size, 2);
  std::string form(reinterpret_cast<const char *>(mode.dmFormName),
                   strnlen(reinterpret_cast<const char *>(mode.dmFormName), CCHFORMNAME));
  std::u16string wideForm = AnsiToWide(form);
  wideForm.resize(CCHFORMNAME);
  for (char16_t c : wideForm) {
    out.push_back(BYTE(c & 0xFF));
    out.push_back(BYTE(c >> 8));
  }
  const BYTE *rest = reinterpret_cast<const BYTE *>(&mode.dmLogPixels);
  out.insert(out.end(), rest, rest + (sizeof(DEVMODEA) - offsetof(DEVMODEA, dmLogPixels)));
  return out;
}

} // namespace

SpoolLayout CurrentSpoolLayout() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // GetVersionExA is called again below because a failed first call must not leave the NT test
  // reading an unfilled structure; any failure falls through to the 2000 layout.
  if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
    return SpoolLayout::Win9x;
  if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
      info.dwMajorVersion == 4)
    return SpoolLayout::Nt4;
  return SpoolLayout::Win2000;
}

std::vector<BYTE> SpoolFileStart(SpoolLayout layout, const std::string &document,
                                 const std::string &output, const DEVMODEA &devMode) {
  std::vector<BYTE> out;
  if (layout == SpoolLayout::Win9x) {
    out = {'S', 'P', 'L', '9', 0, 0, 0, 0}; // not read by the readers
    std::vector<BYTE> mode(reinterpret_cast<const BYTE *>(&devMode),
                           reinterpret_cast<const BYTE *>(&devMode) + sizeof devMode);
    out.insert(out.end(), {5, 0, 0, 0});
    // The 9x record lengths count their own 8-byte type and length header, so a 2-byte name gives
    // an STD length of 14 once the 4-byte offset word is added.
    Put32(out, DWORD(8 + mode.size()));
    out.insert(out.end(), mode.begin(), mode.end());
    std::vector<BYTE> name(document.begin(), document.end());
    name.push_back(0);
    out.insert(out.end(), {'S', 'T', 'D', 0});
    Put32(out, DWORD(12 + name.size()));
    Put32(out, 12); // the name follows this offset word
    out.insert(out.end(), name.begin(), name.end());
    return out;
  }
  // Header: version, size, name offset, output offset, then the texts.
  std::vector<BYTE> texts;
  PutWide(texts, AnsiToWide(document));
  // The output text starts right after the document text, e.g. a document of "AB" takes 6 bytes,
  // giving offset 22.
  DWORD outputOffset = DWORD(16 + texts.size());
  PutWide(texts, AnsiToWide(output));
  Pad4(texts);
  Put32(out, kSpoolVersion);
  Put32(out, DWORD(16 + texts.size()));
  Put32(out, 16);
  Put32(out, outputOffset);
  out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

std::vector<BYTE> SpoolFileDevMode(SpoolLayout layout, const DEVMODEA &devMode) {
  std::vector<BYTE> out;
  if (layout == SpoolLayout::Win9x)
    return out;
  std::vector<BYTE> mode = WideDevMode(devMode);
  Put32(out, kDevMode);
  // Unlike the 9x records, this length covers only the data after the 8-byte header.
  Put32(out, DWORD(mode.size()));
  out.insert(out.end(), mode.begin(), mode.end());
  return out;
}

std::vector<BYTE> SpoolFilePage(SpoolLayout layout, const std::vector<BYTE> &metafile,
                                const std::string &pageFile) {
  std::vector<BYTE> out;
  if (layout == SpoolLayout::Win9x) {
    std::vector<BYTE> path(pageFile.begin(), pageFile.end());
    path.push_back(0);
    out.insert(out.end(), {'F', 'T', 'M', 0});
    Put32(out, DWORD(8 + path.size()));
    out.insert(out.end(), path.begin(), path.end());
    return out;
  }
  Put32(out, layout == SpoolLayout::Nt4 ? kMetafile : kMetafileData);
  Put32(out, DWORD(metafile.size()));
  out.insert(out.end(), metafile.begin(), metafile.end());
  if (layout == SpoolLayout::Win2000) {
    // The back pointer: the distance from this record to the page record.
    DWORD distance = DWORD(8 + metafile.size());
    Put32(out, kMetafileExt);
    Put32(out, 8);
    Put32(out, distance);
    Put32(out, 0);
  }
  return out;
}

std::string UnfinishedSpoolName(const std::string &spoolPath) {
  const std::size_t dot = spoolPath.find_last_of('.');
  // Only the last extension is replaced, so a spool path ending in "00012.SPL" gives "00012.TMP".
  return (dot == std::string::npos ? spoolPath : spoolPath.substr(0, dot)) + ".TMP";
}

bool ReleaseSpoolFile(const std::string &spoolPath) {
  // MoveFileA fails when the final name already exists, and the caller then removes the job's
  // files.
  return MoveFileA(UnfinishedSpoolName(spoolPath).c_str(), spoolPath.c_str()) != FALSE;
}

std::vector<BYTE> ShadowFile(SpoolLayout layout, DWORD jobId, const std::string &printer,
                             const std::string &document, const std::string &user, DWORD pages,
                             DWORD spoolSize) {
  std::vector<BYTE> out;
  std::vector<BYTE> texts;
  auto text = [&](const std::string &s) {
    DWORD at = DWORD(texts.size());
    PutWide(texts, AnsiToWide(s));
    // Each offset is relative to the start of the text block; the header adds kFixed, so with
    // printer "P" (4 bytes) the document's offset becomes 44.
    return at;
  };
  DWORD printerAt = text(printer), documentAt = text(document), userAt = text(user);
  // Ten 32-bit words make up the fixed header written below, so the texts start at byte 40.
  constexpr DWORD kFixed = 40;
  Put32(out, layout == SpoolLayout::Nt4 ? 0x4966 : 0x494B); // shadow signatures by family
  Put32(out, kFixed);
  Put32(out, jobId);
  Put32(out, pages);
  Put32(out, spoolSize);
  Put32(out, 0x80); // printed
  Put32(out, kFixed + printerAt);
  Put32(out, kFixed + documentAt);
  Put32(out, kFixed + userAt);
  Put32(out, 0);
  out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

} // namespace ql::spool
