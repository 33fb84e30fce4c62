#pragma once
// The recorder behind a metafile DC: GDI calls on the DC append records
// here, objects get metafile handle indices the first time they are
// selected, and CloseEnhMetaFile turns it into a complete metafile
// (header, records, end-of-file record).
#include "platform/gdi/emf/EmfFormat.h"
#include "platform/gdi/dc/GdiObject.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace ql {

// Builds one record: type, size and the payload words after them.
class RecordBuilder {
public:
  explicit RecordBuilder(DWORD type) : bytes_(8, 0) { std::memcpy(bytes_.data(), &type, 4); }
  RecordBuilder &Put32(DWORD v) {
    Bytes(&v, 4);
    return *this;
  }
  RecordBuilder &PutLong(LONG v) { return Put32(DWORD(v)); }
  RecordBuilder &PutFloat(float v) {
    Bytes(&v, 4);
    return *this;
  }
  RecordBuilder &PutRect(const RECT &r) {
    return PutLong(r.left).PutLong(r.top).PutLong(r.right).PutLong(r.bottom);
  }
  RecordBuilder &Bytes(const void *p, size_t n) {
    if (!n)
      return *this;
    const size_t at = bytes_.size();
    bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, p, n);
    return *this;
  }
  RecordBuilder &Pad() {
    while (bytes_.size() % 4)
      bytes_.push_back(0);
    return *this;
  }
  size_t size() const { return bytes_.size(); }
  // The finished record with its size filled in.
  const std::vector<BYTE> &Done() {
    Pad();
    DWORD n = DWORD(bytes_.size());
    std::memcpy(bytes_.data() + 4, &n, 4);
    return bytes_;
  }

private:
  std::vector<BYTE> bytes_;
};

class EmfRecorder {
public:
  EmfRecorder(SIZE refPixels, SIZE refMillimeters, const RECT *frame, std::u16string description,
              std::string fileName);

  // Appends a whole record (type and size at its front).
  void Append(const BYTE *record, size_t size);
  void Append(const std::vector<BYTE> &record) { Append(record.data(), record.size()); }
  void Append(RecordBuilder &builder) { Append(builder.Done()); }
  // Widens the bounds by an inclusive rectangle in reference-device pixels.
  void GrowBounds(const RECT &inclusive);
  // Index of an object in the metafile's handle table, writing its
  // creation record the first time; stock objects give 0x80000000|n.
  // 0 when the object cannot be recorded.
  DWORD ObjectIndex(HGDIOBJ object);
  // The index of an object recorded before, or 0.
  DWORD RecordedIndex(HGDIOBJ object) const;
  // Writes EMR_DELETEOBJECT for a recorded object and frees its index.
  void ObjectDeleted(HGDIOBJ object);
  // The complete metafile.
  std::vector<BYTE> Finish();
  const std::string &fileName() const { return fileName_; }

private:
  DWORD FreeIndex();
  bool WriteCreation(HGDIOBJ object, DWORD index);

  SIZE refPixels_, refMillimeters_;
  bool hasFrame_ = false;
  RECT frame_{};
  bool hasBounds_ = false;
  RECT bounds_{};
  std::u16string description_;
  std::string fileName_;
  std::vector<BYTE> records_;
  DWORD nRecords_ = 0;
  std::unordered_map<HGDIOBJ, DWORD> indices_;
  std::vector<bool> used_{true}; // slot 0 is the metafile itself
};

} // namespace ql
