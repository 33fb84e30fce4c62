#pragma once
// TMetafile: an enhanced metafile as a graphic. Its size is the header
// frame on a 96 pixels-per-inch screen, unless set; drawing plays it onto
// the canvas rectangle. Loading takes enhanced metafiles and Windows
// metafiles: placeable ones at the size of their bounding box and units
// per inch, plain ones at their window's size at 96 units per inch.
#include "platform/gdi/emf/EmfFormat.h"
#include "platform/vcl/graphics/Graphic.h"

#include <string>

class TMetafile : public TGraphic {
public:
  TMetafile() = default;
  ~TMetafile() override;
  TMetafile(const TMetafile &) = delete;
  TMetafile &operator=(const TMetafile &) = delete;

  std::string ClassName() const override { return "TMetafile"; }
  static const TGraphicClass &Class();

  void LoadFromStream(TStream &stream) override;
  void SaveToStream(TStream &stream) override;
  void Assign(TPersistent *source) override;
  void Clear();

  bool GetEmpty() const override { return handle_ == nullptr; }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  void SetWidth(int value) override;
  void SetHeight(int value) override;

  // The metafile; the object keeps owning it.
  HENHMETAFILE Handle() const { return handle_; }
  // Takes ownership of a metafile handle (nullptr empties).
  void SetHandle(HENHMETAFILE handle);
  // Hands the metafile to the caller and empties the object.
  HENHMETAFILE ReleaseHandle();
  // The header as stored (fields the file did not have are zero).
  const ENHMETAHEADER &Header() const { return header_; }
  // Size from the frame at 96 pixels per inch.
  static int FramePixels(LONG from, LONG to);

protected:
  void Draw(TCanvas &canvas, const TRect &rect) override;

private:
  HENHMETAFILE handle_ = nullptr;
  ENHMETAHEADER header_{};
  int width_ = 0;
  int height_ = 0;
};
