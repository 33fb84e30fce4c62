/*
 * Shared behaviour of GIF items and lists: warnings reach the owning image only when one is set,
 * file saving and loading go through the stream methods, and a list frees each item it deletes.
 */
#include "engine/gif/GIFItem.h"

#include "engine/gif/GIFImage.h"

#include <memory>

void TGIFItem::Warning(int Severity, const std::string &Message) {
  if (FImage)
    FImage->Warning(this, Severity, Message);
}

void TGIFItem::SaveToFile(const std::string &FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

void TGIFItem::LoadFromFile(const std::string &FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

TGIFList::~TGIFList() {
  Clear();
}

void TGIFList::Warning(int Severity, const std::string &Message) {
  if (FImage)
    FImage->Warning(this, Severity, Message);
}

void TGIFList::SaveToStream(TStream &Stream) {
  for (int i = 0; i < Count(); ++i)
    Items(i)->SaveToStream(Stream);
}

void TGIFList::Delete(int Index) {
  // The item is freed when this call returns, after the list has let go of it.
  std::unique_ptr<TGIFItem> item(Items(Index));
  FItems.Delete(Index);
}

void TGIFList::Clear() {
  while (Count() > 0)
    Delete(0);
}
