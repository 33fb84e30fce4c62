#pragma once
// Enhanced metafiles held in memory: the bytes, checked once when they
// come in (header, record sizes), and the index of the records.
#include "platform/gdi/emf/EmfFormat.h"

#include <vector>

namespace ql {

struct EnhMetaFileData {
  std::vector<BYTE> bytes;    // the whole metafile, 4-byte aligned records
  ENHMETAHEADER header{};     // fields past the stored header size are zero
  std::vector<DWORD> offsets; // start of each record, header first
};

// Checks a metafile image: header type and signature, every record's size
// (at least 8, a multiple of 4, inside the data) up to EOF. On success
// fills out; nothing is allocated from an unchecked field.
bool ParseEnhMetaFile(const BYTE *data, size_t size, EnhMetaFileData &out);
// The same check on bytes that the metafile then keeps without a copy.
bool ParseEnhMetaFile(std::vector<BYTE> &&bytes, EnhMetaFileData &out);

const EnhMetaFileData *EnhMetaFileOf(HENHMETAFILE emf);
HENHMETAFILE RegisterEnhMetaFile(EnhMetaFileData data);
// SetEnhMetaFileBits for bytes the metafile takes over.
HENHMETAFILE AdoptEnhMetaFileBits(std::vector<BYTE> bytes);

// The playback base for a metafile played onto rect: its frame (converted
// to reference-device pixels) onto the rectangle.
struct Affine;
Affine PlaybackBase(const ENHMETAHEADER &header, const RECT &rect);

} // namespace ql
