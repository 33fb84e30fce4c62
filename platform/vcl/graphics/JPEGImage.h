#pragma once
// A JPEG graphic over libjpeg: Assign keeps a 24-bit copy of a bitmap,
// SaveToStream compresses it with the library's defaults at the chosen
// quality, LoadFromStream decompresses. Library errors raise EJPEG; the
// library never ends the program.
#include "platform/vcl/graphics/Bitmap.h"

#include <memory>
#include <vector>

class EJPEG : public EInvalidGraphic {
public:
  using EInvalidGraphic::EInvalidGraphic;
};

class TJPEGImage : public TGraphic {
public:
  TJPEGImage();
  ~TJPEGImage() override;
  static const TGraphicClass &Class();
  std::string ClassName() const override { return "TJPEGImage"; }

  void Assign(TPersistent *source) override;

  // One byte; the library clamps it to 1 .. 100.
  BYTE CompressionQuality = 90;
  bool ProgressiveEncoding = false;
  bool Grayscale = false;

  void SetWidth(int) override;
  void SetHeight(int) override;
  bool GetEmpty() const override;
  int GetWidth() const override;
  int GetHeight() const override;

  void LoadFromStream(TStream &stream) override;
  void SaveToStream(TStream &stream) override;

  // The picture as a 24-bit bitmap (decoded on demand).
  TBitmap &Bitmap();

protected:
  void AssignTo(TPersistent *dest) override;
  void Draw(TCanvas &canvas, const TRect &rect) override;

private:
  void Compress(std::vector<BYTE> &out);
  std::unique_ptr<TBitmap> bitmap_;
  std::vector<BYTE> data_; // the compressed form, when it is current
};
