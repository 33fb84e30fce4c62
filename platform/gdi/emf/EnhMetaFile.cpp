// Metafile handles, loading with strict checks, enumeration and playing.
#include "platform/gdi/emf/EnhMetaFile.h"

#include "platform/base/ByteView.h"
#include "platform/base/WinError.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace ql {

namespace {

constexpr size_t kMinHeader = 88; // through szlMillimeters
constexpr size_t kMaxMetafileBytes = size_t(1) << 30;

struct MetafileRegistry {
  // Shared, so that an enumeration keeps the data of a handle its callback
  // deletes.
  std::unordered_map<std::uintptr_t, std::shared_ptr<const EnhMetaFileData>> files;
  std::uintptr_t next = 0x8000010;
};

MetafileRegistry &Metafiles() {
  static MetafileRegistry *r = new MetafileRegistry;
  return *r;
}

// The fields from byte 88 up to `end` belong to the header only when the
// record reaches that far and its description string does not lie on them;
// older writers put the description right after the millimetre size.
bool HeaderFieldsPresent(const ENHMETAHEADER &h, DWORD headerSize, DWORD end) {
  if (headerSize < end)
    return false;
  if (h.nDescription == 0 || h.offDescription == 0)
    return true;
  return h.offDescription >= end;
}

} // namespace

namespace {

// Checks the header and walks the records; end is where the last record
// (EOF, or the data's end) ends.
bool CheckEnhMetaFile(const BYTE *data, size_t size, std::vector<DWORD> &offsets, size_t &end) {
  const ByteView file(data, size);
  if (file.size() < kMinHeader || size > kMaxMetafileBytes)
    return false;
  if (file.U32(0) != EMR_HEADER || file.U32(40) != ENHMETA_SIGNATURE)
    return false;
  DWORD headerSize = file.U32(4);
  if (headerSize < kMinHeader || headerSize % 4 || headerSize > size)
    return false;
  size_t at = 0;
  bool sawEof = false;
  while (at + 8 <= size) {
    DWORD type = file.U32(at), n = file.U32(at + 4);
    if (n < 8 || n % 4 || n > size - at)
      return false;
    if (offsets.size() >= (size / 8))
      return false;
    offsets.push_back(DWORD(at));
    at += n;
    if (type == EMR_EOF) {
      sawEof = true;
      break;
    }
  }
  if (!sawEof && at != size)
    return false; // trailing bytes that are not a record
  end = at;
  return true;
}

// The header copy of checked bytes.
void ReadHeader(EnhMetaFileData &out) {
  const ByteView file(out.bytes.data(), out.bytes.size());
  const DWORD headerSize = file.U32(4);
  std::memset(&out.header, 0, sizeof out.header);
  std::memcpy(&out.header, file.data(), std::min<size_t>(headerSize, sizeof out.header));
  if (!HeaderFieldsPresent(out.header, headerSize, 108))
    out.header.szlMicrometers = SIZE{0, 0};
  if (!HeaderFieldsPresent(out.header, headerSize, 100))
    out.header.cbPixelFormat = out.header.offPixelFormat = out.header.bOpenGL = 0;
}

} // namespace

bool ParseEnhMetaFile(const BYTE *data, size_t size, EnhMetaFileData &out) {
  // Walk the records first; only then copy.
  std::vector<DWORD> offsets;
  size_t end = 0;
  if (!CheckEnhMetaFile(data, size, offsets, end))
    return false;
  out.bytes.assign(data, data + end);
  out.offsets = std::move(offsets);
  ReadHeader(out);
  return true;
}

bool ParseEnhMetaFile(std::vector<BYTE> &&bytes, EnhMetaFileData &out) {
  std::vector<DWORD> offsets;
  size_t end = 0;
  if (!CheckEnhMetaFile(bytes.data(), bytes.size(), offsets, end))
    return false;
  bytes.resize(end);
  out.bytes = std::move(bytes);
  out.offsets = std::move(offsets);
  ReadHeader(out);
  return true;
}

namespace {

std::shared_ptr<const EnhMetaFileData> SharedEnhMetaFileOf(HENHMETAFILE emf) {
  auto &r = Metafiles();
  auto it = r.files.find(reinterpret_cast<std::uintptr_t>(emf));
  if (it == r.files.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

} // namespace

const EnhMetaFileData *EnhMetaFileOf(HENHMETAFILE emf) {
  return SharedEnhMetaFileOf(emf).get();
}

HENHMETAFILE RegisterEnhMetaFile(EnhMetaFileData data) {
  auto &r = Metafiles();
  std::uintptr_t key = r.next;
  r.next += 4;
  r.files[key] = std::make_shared<const EnhMetaFileData>(std::move(data));
  return reinterpret_cast<HENHMETAFILE>(key);
}

HENHMETAFILE AdoptEnhMetaFileBits(std::vector<BYTE> bytes) {
  EnhMetaFileData data;
  if (!ParseEnhMetaFile(std::move(bytes), data)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return RegisterEnhMetaFile(std::move(data));
}

Affine PlaybackBase(const ENHMETAHEADER &h, const RECT &rect) {
  // Reference pixels per .01 mm from the millimetre size, as Windows maps
  // the frame; the micrometre size is not used for placing it.
  double numX = h.szlDevice.cx, numY = h.szlDevice.cy;
  double denX = h.szlMillimeters.cx * 100.0, denY = h.szlMillimeters.cy * 100.0;
  Affine b;
  if (!(numX > 0) || !(numY > 0) || !(denX > 0) || !(denY > 0))
    return b;
  double fl = h.rclFrame.left * numX / denX, fr = h.rclFrame.right * numX / denX;
  double ft = h.rclFrame.top * numY / denY, fb = h.rclFrame.bottom * numY / denY;
  double sx = fr != fl ? (rect.right - rect.left) / (fr - fl) : 1.0;
  double sy = fb != ft ? (rect.bottom - rect.top) / (fb - ft) : 1.0;
  if (!std::isfinite(sx) || !std::isfinite(sy))
    return b;
  b.m11 = sx;
  b.m22 = sy;
  b.dx = rect.left - fl * sx;
  b.dy = rect.top - ft * sy;
  return b;
}

// Sets the playback defaults on a DC and remembers what to restore. On a
// metafile or printer DC the defaults, the play's mapping and the final
// restore are recorded too, so the recording draws what the play draws.
class PlaySession {
public:
  PlaySession(HDC handle, DeviceContext &dc, const EnhMetaFileData &emf, const RECT &rect)
      : dc_(dc) {
    savedState_ = dc.state;
    dc.AcquireSelections(savedState_);
    savedDepth_ = dc.saved.size();
    savedPlay_ = dc.play;
    savedPixels_ = dc.devicePixels;
    savedMillimeters_ = dc.deviceMillimeters;

    // The rectangle is in the DC's logical units: onto the DC's own chain.
    const ENHMETAHEADER &h = emf.header;
    dc.play.base = Affine::Then(PlaybackBase(h, rect), dc.LogicalToDevice());
    dc.play.refPixels = h.szlDevice;
    dc.play.refMillimeters = h.szlMillimeters;
    dc.play.depth = savedPlay_.depth + 1;
    dc.play.saveFloor = savedDepth_;
    if (h.szlDevice.cx > 0 && h.szlDevice.cy > 0 && h.szlMillimeters.cx > 0 &&
        h.szlMillimeters.cy > 0) {
      dc.devicePixels = h.szlDevice;
      dc.deviceMillimeters = h.szlMillimeters;
    }
    if (dc.recorder)
      RecordWords(dc, EMR_SAVEDC, {});
    SetDefaults(handle);
  }

  ~PlaySession() {
    // Saves the metafile left open are dropped; the state is put back exactly.
    const size_t open = dc_.saved.size() > savedDepth_ ? dc_.saved.size() - savedDepth_ : 0;
    if (dc_.recorder)
      RecordWords(dc_, EMR_RESTOREDC, {DWORD(-LONG(open + 1))});
    while (dc_.saved.size() > savedDepth_) {
      dc_.ReleaseSelections(dc_.saved.back());
      dc_.saved.pop_back();
    }
    dc_.ReplaceState(savedState_);
    dc_.ReleaseSelections(savedState_);
    dc_.play = savedPlay_;
    dc_.devicePixels = savedPixels_;
    dc_.deviceMillimeters = savedMillimeters_;
    dc_.MappingChanged();
    dc_.ClipChanged();
  }

private:
  // Through the DC's own setters, so that a recording DC records each
  // default that differs from what the DC had.
  void SetDefaults(HDC handle) {
    DcState &s = dc_.state;
    // Drawing stays inside whatever clip the DC had before.
    if (s.hasClip)
      SetMetaRgn(handle);
    if (!s.world.IsIdentity())
      ModifyWorldTransform(handle, nullptr, MWT_IDENTITY);
    s.mapMode = MM_TEXT;
    s.windowOrg = s.viewportOrg = POINT{0, 0};
    s.windowExt = s.viewportExt = SIZE{1, 1};
    s.graphicsMode = GM_COMPATIBLE;
    dc_.MappingChanged();
    if (dc_.recorder)
      RecordPlayedMapping(dc_);
    if (s.path.open || s.path.closed)
      AbortPath(handle);
    if (s.textAlign != (TA_TOP | TA_LEFT | TA_NOUPDATECP))
      SetTextAlign(handle, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    if (s.textColor != 0x000000)
      SetTextColor(handle, 0x000000);
    if (s.bkColor != 0xFFFFFF)
      SetBkColor(handle, 0xFFFFFF);
    if (s.bkMode != OPAQUE)
      SetBkMode(handle, OPAQUE);
    if (s.fillMode != ALTERNATE)
      SetPolyFillMode(handle, ALTERNATE);
    if (s.rop2 != R2_COPYPEN)
      SetROP2(handle, R2_COPYPEN);
    if (s.stretchMode != BLACKONWHITE)
      SetStretchBltMode(handle, BLACKONWHITE);
    if (s.brushOrg.x || s.brushOrg.y)
      SetBrushOrgEx(handle, 0, 0, nullptr);
    if (s.currentPos.x || s.currentPos.y)
      MoveToEx(handle, 0, 0, nullptr);
    if (s.miterLimit != 10.0f)
      SetMiterLimit(handle, 10.0f, nullptr);
    if (s.arcDirection != AD_COUNTERCLOCKWISE)
      SetArcDirection(handle, AD_COUNTERCLOCKWISE);
    if (s.textCharExtra)
      SetTextCharacterExtra(handle, 0);
    if (s.breakExtra || s.breakCount)
      SetTextJustification(handle, 0, 0);
    if (s.layout)
      SetLayout(handle, 0);
    dc_.ClipChanged();
  }

  DeviceContext &dc_;
  DcState savedState_;
  size_t savedDepth_;
  Playback savedPlay_;
  SIZE savedPixels_, savedMillimeters_;
};

} // namespace ql

using ql::EnhMetaFileData;

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE *bits) {
  EnhMetaFileData data;
  if (!ql::ParseEnhMetaFile(bits, size, data)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return ql::RegisterEnhMetaFile(std::move(data));
}

HENHMETAFILE GetEnhMetaFileA(LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string host = ql::ToHostPath(fileName);
  if (host.empty())
    host = fileName;
  std::FILE *f = std::fopen(host.c_str(), "rb");
  if (!f) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Read straight into the buffer the metafile keeps, sized by the file's
  // length (one byte more, to see its end), grown only if it grows.
  const size_t limit = ql::kMaxMetafileBytes + 1;
  size_t hint = 65536;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long length = std::ftell(f);
    if (length >= 0)
      hint = size_t(length) + 1;
    std::rewind(f);
  }
  std::vector<BYTE> bytes(std::min(hint, limit));
  size_t used = 0;
  for (;;) {
    const size_t n = std::fread(bytes.data() + used, 1, bytes.size() - used, f);
    used += n;
    if (n == 0 || used == limit)
      break;
    if (used == bytes.size())
      bytes.resize(std::min(limit, bytes.size() * 2));
  }
  std::fclose(f);
  if (used > ql::kMaxMetafileBytes) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  bytes.resize(used);
  return ql::AdoptEnhMetaFileBits(std::move(bytes));
}

UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE *buffer) {
  const EnhMetaFileData *d = ql::EnhMetaFileOf(emf);
  if (!d)
    return 0;
  if (!buffer)
    return UINT(d->bytes.size());
  if (size < d->bytes.size())
    return 0;
  std::memcpy(buffer, d->bytes.data(), d->bytes.size());
  return UINT(d->bytes.size());
}

UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER *header) {
  const EnhMetaFileData *d = ql::EnhMetaFileOf(emf);
  if (!d)
    return 0;
  UINT stored = UINT(std::min<size_t>(d->header.nSize, sizeof(ENHMETAHEADER)));
  if (!header)
    return stored;
  UINT n = std::min(size, stored);
  std::memcpy(header, &d->header, n);
  return n;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf) {
  auto &r = ql::Metafiles();
  return r.files.erase(reinterpret_cast<std::uintptr_t>(emf)) ? TRUE : FALSE;
}

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE emf, LPCSTR fileName) {
  const EnhMetaFileData *d = ql::EnhMetaFileOf(emf);
  if (!d)
    return nullptr;
  if (fileName) {
    std::string host = ql::ToHostPath(fileName);
    if (host.empty())
      host = fileName;
    std::FILE *f = std::fopen(host.c_str(), "wb");
    if (!f || std::fwrite(d->bytes.data(), 1, d->bytes.size(), f) != d->bytes.size()) {
      if (f)
        std::fclose(f);
      SetLastError(ERROR_WRITE_FAULT);
      return nullptr;
    }
    std::fclose(f);
  }
  EnhMetaFileData copy = *d;
  return ql::RegisterEnhMetaFile(std::move(copy));
}

BOOL EnumEnhMetaFile(HDC dc, HENHMETAFILE emf, ENHMFENUMPROC proc, void *data, const RECT *rect) {
  const EnhMetaFileData *file = ql::EnhMetaFileOf(emf);
  if (!file || !proc)
    return FALSE;
  ql::DeviceContext *d = dc ? ql::DcOf(dc) : nullptr;
  if (dc && !d)
    return FALSE;
  if (d && !rect)
    return FALSE;
  // The metafile stays alive even if the callback deletes its handle.
  const std::shared_ptr<const ql::EnhMetaFileData> keep = ql::SharedEnhMetaFileOf(emf);
  const size_t handles = std::max<size_t>(1, file->header.nHandles);
  std::vector<HGDIOBJ> table(handles, nullptr);
  table[0] = reinterpret_cast<HGDIOBJ>(emf);
  auto *handleTable = reinterpret_cast<HANDLETABLE *>(table.data());
  bool completed = true;
  {
    std::unique_ptr<ql::PlaySession> session;
    if (d)
      session = std::make_unique<ql::PlaySession>(dc, *d, *keep, *rect);
    for (DWORD off : keep->offsets) {
      const auto *record = reinterpret_cast<const ENHMETARECORD *>(keep->bytes.data() + off);
      if (!proc(dc, handleTable, record, int(handles), reinterpret_cast<LPARAM>(data))) {
        completed = false;
        break;
      }
    }
  }
  // Objects the metafile created and left behind.
  for (size_t i = 1; i < table.size(); ++i)
    if (table[i])
      DeleteObject(table[i]);
  (void)completed;
  return TRUE;
}

namespace {

int PlayProc(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, int handles, LPARAM) {
  PlayEnhMetaFileRecord(dc, table, record, UINT(handles));
  return 1;
}

} // namespace

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE emf, const RECT *rect) {
  if (!dc || !rect)
    return FALSE;
  return EnumEnhMetaFile(dc, emf, PlayProc, nullptr, rect);
}
