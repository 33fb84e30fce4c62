#pragma once
// Base classes of everything a GIF stream is made of: an item (header,
// frame, extension) and an owning list of items.
#include "platform/vcl/Classes.h"
#include "platform/vcl/graphics/Graphic.h"

#include <string>

class TGIFImage;

// GIF versions: 0 unknown, 1 written "87a", 2 written "89a".
enum TGIFVersion : int { gvUnknown = 0, gv87a = 1, gv89a = 2 };

class TGIFItem : public TPersistent {
public:
  explicit TGIFItem(TGIFImage *Image) : FImage(Image) {}
  virtual TGIFVersion GetVersion() const { return gv87a; }
  virtual void Warning(int Severity, const std::string &Message);
  virtual void SaveToStream(TStream &Stream) = 0;
  virtual void LoadFromStream(TStream &Stream) = 0;
  virtual void SaveToFile(const std::string &FileName);
  virtual void LoadFromFile(const std::string &FileName);

  TGIFImage *Image() const { return FImage; }
  void SetImage(TGIFImage *Image) { FImage = Image; }

protected:
  TGIFImage *FImage;
};

class TGIFList : public TPersistent {
public:
  explicit TGIFList(TGIFImage *Image) : FImage(Image) {}
  ~TGIFList() override;
  TGIFList(const TGIFList &) = delete;
  TGIFList &operator=(const TGIFList &) = delete;

  virtual void Warning(int Severity, const std::string &Message);
  virtual void SaveToStream(TStream &Stream);
  virtual void LoadFromStream(TStream &Stream, TObject *Parent) = 0;

  int Count() const { return FItems.Count(); }
  TGIFItem *Items(int Index) const { return static_cast<TGIFItem *>(FItems.Items(Index)); }
  int Add(TGIFItem *Item) { return FItems.Add(Item); }
  void Insert(int Index, TGIFItem *Item) { FItems.Insert(Index, Item); }
  int IndexOf(const TGIFItem *Item) const { return FItems.IndexOf(Item); }
  // Removes and frees the item.
  void Delete(int Index);
  // Removes the item without freeing it.
  void Remove(TGIFItem *Item) { FItems.Remove(Item); }
  void Clear();
  TGIFImage *Image() const { return FImage; }

protected:
  TList FItems;
  TGIFImage *FImage;
};
