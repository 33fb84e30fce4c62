/*
 * Reads the annotation records stored with a page in the job file and puts them into the page
 * context by stage. Every record is first checked against its kind's fixed size. Hyperlinks and
 * the page extent are taken at stage 1, driver text runs and the page mode at stage 2, and the
 * driver-text marker at any stage.
 */
#include "engine/conversion/PageRendererRecords.h"

#include "engine/conversion/PageRendererContext.h"
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/base/ByteView.h"

namespace {

ql::ByteView ViewOf(const std::vector<uint8_t> &d) {
  return ql::ByteView(d.data(), d.size());
}

// A Text(n) field: its length byte, capped at n - 1 characters.
std::string TextAt(const ql::ByteView &d, size_t offset, size_t n) {
  // The length byte is at most 255, so the cap only applies for n below 256; e.g. n 68 allows 67
  // characters. Text running past the data yields an empty string.
  size_t len = d.U8(offset);
  if (len > n - 1)
    len = n - 1;
  const BYTE *text = d.At(offset + 1, len);
  return text ? std::string(reinterpret_cast<const char *>(text), len) : std::string();
}

bool HasKindSize(int32_t kind, const std::vector<uint8_t> &data) {
  return static_cast<int64_t>(data.size()) == RecordKindSize(kind);
}

void ApplyPageExtent(const std::vector<uint8_t> &data, TEnumData &c) {
  const ql::ByteView d = ViewOf(data);
  // Read as 64-bit so that the differences below cannot overflow.
  const int64_t left = d.I32(0);
  const int64_t top = d.I32(4);
  const int64_t right = d.I32(8);
  const int64_t bottom = d.I32(12);
  // An empty extent gives no scale at all.
  if (right == left || bottom == top)
    return;
  // e.g. a bitmap 816 wide over an extent from 0 to 4896 gives ScaleX 816/4896, about 0.167.
  c.ScaleX =
      static_cast<float>(static_cast<double>(c.BitmapWidth) / static_cast<double>(right - left));
  c.ScaleY =
      static_cast<float>(static_cast<double>(c.BitmapHeight) / static_cast<double>(bottom - top));
}

} // namespace

bool DecodeHyperlinkRecord(const std::vector<uint8_t> &data, THyperlinkEntry &out) {
  // Checked again here because the decoders can also be called without ReadPageRecords.
  if (!HasKindSize(rkHyperlink, data))
    return false;
  const ql::ByteView d = ViewOf(data);
  out.Text = TextAt(d, 0, 256);
  out.Page = d.I32(256);
  out.Rect = {d.I32(260), d.I32(264), d.I32(268), d.I32(272)};
  out.TargetPage = d.I32(276);
  out.Address = TextAt(d, 280, 255);
  out.SubAddress = TextAt(d, 535, 255);
  out.Length = d.I32(792);
  return true;
}

bool DecodeDriverTextRecord(const std::vector<uint8_t> &data, TDriverTextEntry &out) {
  if (!HasKindSize(rkDriverText, data))
    return false;
  const ql::ByteView d = ViewOf(data);
  out.X = d.I32(12);
  out.Y = d.I32(16);
  out.Text = TextAt(d, 20, 256);
  out.Width = d.I32(276);
  out.Flags = d.I32(288);
  out.FaceName = TextAt(d, 292, 68);
  out.Used = false;
  return true;
}

// The DC is not used. Records are read in stored order, so Links and DriverRuns keep that order.
void ReadPageRecords(TSpoolFile *job, HDC, int32_t page, TEnumData &c, int stage) {
  if (job == nullptr)
    return;
  const int32_t count = job->RecordCount(page);
  for (int32_t i = 0; i < count; ++i) {
    std::vector<BYTE> data;
    const int32_t kind = job->ReadRecord(page, i, data);
    // A record whose stored length is not its kind's size is not read.
    if (!HasKindSize(kind, data))
      continue;
    switch (kind) {
    case rkDriverTextMarker:
      c.DriverText = true;
      break;
    case rkHyperlink:
      if (stage == 1) {
        THyperlinkEntry link;
        if (DecodeHyperlinkRecord(data, link))
          c.Links.push_back(std::move(link));
      }
      break;
    case rkDriverText:
      if (stage == 2) {
        TDriverTextEntry entry;
        if (DecodeDriverTextRecord(data, entry))
          c.DriverRuns.push_back(std::move(entry));
      }
      break;
    case rkPageExtent:
      if (stage == 1)
        ApplyPageExtent(data, c);
      break;
    case rkPageMode:
      // A page mode of 2 sets a look-ahead of 5; other values leave LookAhead as it is.
      if (stage == 2 && ViewOf(data).I32(0) == 2)
        c.LookAhead = 5;
      break;
    default:
      break;
    }
  }
}
