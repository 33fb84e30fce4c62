#include "engine/conversion/PageRendererRecords.h"

#include <cstring>

#include "engine/conversion/PageRendererContext.h"
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"

namespace {

int32_t IntAt(const std::vector<uint8_t> &d, size_t offset) {
  int32_t v;
  std::memcpy(&v, d.data() + offset, 4);
  return v;
}

// A Text(n) field: its length byte, capped at n - 1 characters.
std::string TextAt(const std::vector<uint8_t> &d, size_t offset, size_t n) {
  size_t len = d[offset];
  if (len > n - 1)
    len = n - 1;
  return std::string(reinterpret_cast<const char *>(d.data() + offset + 1), len);
}

bool HasKindSize(int32_t kind, const std::vector<uint8_t> &data) {
  return static_cast<int64_t>(data.size()) == RecordKindSize(kind);
}

void ApplyPageExtent(const std::vector<uint8_t> &d, TEnumData &c) {
  const int64_t left = IntAt(d, 0);
  const int64_t top = IntAt(d, 4);
  const int64_t right = IntAt(d, 8);
  const int64_t bottom = IntAt(d, 12);
  // An empty extent gives no scale at all.
  if (right == left || bottom == top)
    return;
  c.ScaleX =
      static_cast<float>(static_cast<double>(c.BitmapWidth) / static_cast<double>(right - left));
  c.ScaleY =
      static_cast<float>(static_cast<double>(c.BitmapHeight) / static_cast<double>(bottom - top));
}

} // namespace

bool DecodeHyperlinkRecord(const std::vector<uint8_t> &d, THyperlinkEntry &out) {
  if (!HasKindSize(rkHyperlink, d))
    return false;
  out.Text = TextAt(d, 0, 256);
  out.Page = IntAt(d, 256);
  out.Rect = {IntAt(d, 260), IntAt(d, 264), IntAt(d, 268), IntAt(d, 272)};
  out.TargetPage = IntAt(d, 276);
  out.Address = TextAt(d, 280, 255);
  out.SubAddress = TextAt(d, 535, 255);
  out.Length = IntAt(d, 792);
  return true;
}

bool DecodeDriverTextRecord(const std::vector<uint8_t> &d, TDriverTextEntry &out) {
  if (!HasKindSize(rkDriverText, d))
    return false;
  out.X = IntAt(d, 12);
  out.Y = IntAt(d, 16);
  out.Text = TextAt(d, 20, 256);
  out.Width = IntAt(d, 276);
  out.Flags = IntAt(d, 288);
  out.FaceName = TextAt(d, 292, 68);
  out.Used = false;
  return true;
}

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
      if (stage == 2 && IntAt(data, 0) == 2)
        c.LookAhead = 5;
      break;
    default:
      break;
    }
  }
}
