#pragma once
// The base of the extension blocks that precede a frame, the classes that
// read them, and the frame's list of them.
#include "engine/gif/GIFItem.h"

#include <memory>
#include <string>

class TGIFSubImage;
class TGIFExtension;

// An extension class as the reader sees it: it makes an instance for a
// frame and may pick a more specific class from the bytes after the label.
class TGIFExtensionClass {
public:
  virtual ~TGIFExtensionClass() = default;
  virtual std::string ClassName() const = 0;
  virtual std::unique_ptr<TGIFExtension> Create(TGIFSubImage *SubImage) const = 0;
  // This class, another one, or none; reads from the stream's position.
  virtual const TGIFExtensionClass *FindSubExtension(TStream &Stream) const = 0;
};

// The class of T; T supplies a static FindSubExtension(Self, Stream).
template <class T> class TGIFExtensionClassOf final : public TGIFExtensionClass {
public:
  explicit TGIFExtensionClassOf(std::string Name) : FName(std::move(Name)) {}
  std::string ClassName() const override { return FName; }
  std::unique_ptr<TGIFExtension> Create(TGIFSubImage *SubImage) const override {
    return std::make_unique<T>(SubImage);
  }
  const TGIFExtensionClass *FindSubExtension(TStream &Stream) const override {
    return T::FindSubExtension(*this, Stream);
  }

private:
  std::string FName;
};

class TGIFExtension : public TGIFItem {
public:
  explicit TGIFExtension(TGIFSubImage *SubImage);
  // Leaves the frame's extension list.
  ~TGIFExtension() override;
  TGIFExtension(const TGIFExtension &) = delete;
  TGIFExtension &operator=(const TGIFExtension &) = delete;

  TGIFVersion GetVersion() const override { return gv89a; }
  virtual BYTE ExtensionType() const = 0;
  TGIFSubImage *SubImage() const { return FSubImage; }

  // A plain extension class reads nothing more: it is its own answer.
  static const TGIFExtensionClass *FindSubExtension(const TGIFExtensionClass &Self, TStream &) {
    return &Self;
  }
  // The class for the label at the stream's position (just after the
  // introducer), refined by the bytes that follow; the position is kept.
  // None when no byte is left or no class is registered for the label.
  static const TGIFExtensionClass *FindExtension(TStream &Stream);

protected:
  // The introducer and the label, written and checked.
  void SaveLabel(TStream &Stream);
  void LoadLabel(TStream &Stream);

  TGIFSubImage *FSubImage;
};

// The extension registry: extension classes by label. A class registered
// later for a label takes the place of an earlier one.
class TExtensionList {
public:
  static void Add(const TGIFExtensionClass &Class, BYTE Label);
  static const TGIFExtensionClass *Find(BYTE Label);
};

class TGIFExtensionList : public TGIFList {
public:
  using TGIFList::TGIFList;
  // The extensions up to the next image descriptor or trailer; the stream
  // is left on the byte that ended the list.
  void LoadFromStream(TStream &Stream, TObject *Parent) override;
  TGIFExtension *Extensions(int Index) const { return static_cast<TGIFExtension *>(Items(Index)); }
};
