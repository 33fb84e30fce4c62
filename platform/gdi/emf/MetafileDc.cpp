// Metafile DCs: CreateEnhMetaFileA opens one, GDI calls on it record,
// CloseEnhMetaFile finishes the metafile (and writes its file).
#include "platform/base/WinError.h"
#include "platform/base/WinNls.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "platform/gdi/GdiDc.h"

#include <cstdio>
#include <cstring>

HDC CreateEnhMetaFileA(HDC reference, LPCSTR fileName, const RECT *frame, LPCSTR description) {
  auto dc = ql::NewMemoryDc();
  // The DC starts as a memory DC and is marked as a metafile DC, which is what makes GDI calls on
  // it append records.
  dc->kind = ql::DcKind::Metafile;
  if (reference) {
    ql::DeviceContext *ref = ql::DcOf(reference);
    if (!ref)
      return nullptr;
    // A reference DC lends its pixel and millimetre sizes, which the recorder's header then
    // carries; an unknown reference handle fails the call.
    dc->devicePixels = ref->devicePixels;
    dc->deviceMillimeters = ref->deviceMillimeters;
  }
  std::u16string desc;
  if (description) {
    // "application\0title\0\0": both strings and their terminators.
    size_t n = std::strlen(description);
    size_t m = std::strlen(description + n + 1);
    std::string raw(description, n + 1 + m + 1);
    for (unsigned char c : raw)
      desc.push_back(ql::Cp1252ToUnicode(c));
    desc.push_back(0);
  }
  std::string host;
  if (fileName) {
    host = ql::ToHostPath(fileName);
    if (host.empty())
      host = fileName;
  }
  dc->recorder = std::make_unique<ql::EmfRecorder>(dc->devicePixels, dc->deviceMillimeters, frame,
                                                   std::move(desc), host);
  return ql::RegisterDc(std::move(dc));
}

HENHMETAFILE CloseEnhMetaFile(HDC dc) {
  ql::DeviceContext *d = ql::DcOf(dc);
  if (!d || !d->recorder)
    return nullptr;
  // The metafile is finished and its file name copied before DestroyDc, because the recorder
  // belongs to the DC.
  std::vector<BYTE> bytes = d->recorder->Finish();
  const std::string file = d->recorder->fileName();
  ql::DestroyDc(dc);
  if (!file.empty()) {
    std::FILE *f = std::fopen(file.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
      ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      SetLastError(ERROR_WRITE_FAULT);
      return nullptr;
    }
  }
  // The finished bytes go through the same checks as any loaded metafile.
  return SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
}

BOOL GdiComment(HDC dc, UINT size, const BYTE *data) {
  ql::DeviceContext *d = ql::DcOf(dc);
  // Null data is allowed only with size 0; payloads above 16 MiB are refused.
  if (!d || (size && !data) || size > (1u << 24))
    return FALSE;
  if (d->recorder) {
    ql::RecordBuilder b(EMR_GDICOMMENT);
    b.Put32(size).Bytes(data, size);
    d->recorder->Append(b);
  }
  return TRUE;
}

namespace ql {

void RecordBoundsOfPoints(DeviceContext &dc, const POINT *points, size_t count, int penWidth) {
  if (!dc.recorder || !count)
    return;
  RECT r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (size_t i = 1; i < count; ++i) {
    r.left = std::min(r.left, points[i].x), r.right = std::max(r.right, points[i].x);
    r.top = std::min(r.top, points[i].y), r.bottom = std::max(r.bottom, points[i].y);
  }
  // Bounds widen by half the pen width. For example, points (10,5) and (30,20) with pen 5 give
  // {8,3,32,22}.
  int h = penWidth / 2;
  dc.recorder->GrowBounds(RECT{r.left - h, r.top - h, r.right + h, r.bottom + h});
}

} // namespace ql
