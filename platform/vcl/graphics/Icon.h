#pragma once
// TIcon: an icon as a graphic. It loads the first image of an icon file,
// keeps the file's bytes to write them back unchanged, and writes a
// one-image icon file for an icon given by handle.
#include "platform/gdi/GdiIcons.h"
#include "platform/vcl/graphics/Graphic.h"

#include <string>
#include <vector>

class TIcon : public TGraphic {
public:
  TIcon() = default;
  ~TIcon() override;
  TIcon(const TIcon &) = delete;
  TIcon &operator=(const TIcon &) = delete;

  std::string ClassName() const override { return "TIcon"; }
  static const TGraphicClass &Class();

  void Assign(TPersistent *source) override;
  // The icon file format: directory, entries, and per image a DIB with
  // its colour (XOR) rows and its AND mask. PNG-compressed images are
  // refused with EInvalidGraphic.
  void LoadFromStream(TStream &stream) override;
  void SaveToStream(TStream &stream) override;
  // Icons do not go on the clipboard: EInvalidGraphicOperation.
  void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
  void SaveToClipboardFormat(WORD &format, HANDLE &data, HPALETTE &palette) override;

  bool GetEmpty() const override { return handle_ == nullptr; }
  int GetWidth() const override;
  int GetHeight() const override;
  // Only an empty icon takes a size (the size it asks for); a loaded one
  // raises EInvalidGraphicOperation "Cannot change the size of an icon".
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  // An icon is drawn through its mask.
  bool GetTransparent() const override { return true; }

  // The icon; the object keeps owning it.
  HICON Handle() const { return handle_; }
  // Takes ownership of an icon handle (nullptr empties).
  void SetHandle(HICON handle);
  // Hands the handle over to the caller; the icon is empty afterwards.
  HICON ReleaseHandle();

protected:
  void Draw(TCanvas &canvas, const TRect &rect) override;

private:
  void Reset(HICON handle, std::vector<BYTE> file);
  HICON handle_ = nullptr;
  std::vector<BYTE> file_; // the loaded icon file, empty for a handle
  int width_ = 0;          // the size asked for while empty
  int height_ = 0;
};

namespace ql {
// Icon file bytes to an icon of its first image; throws EInvalidGraphic
// for anything malformed.
HICON ReadIconFile(const BYTE *data, size_t size);
// The largest icon file taken (bytes) and side of an icon image.
constexpr size_t kMaxIconFileBytes = 64u << 20;
constexpr int kMaxIconSide = 1024;
// A one-image icon file of an icon.
std::vector<BYTE> WriteIconFile(HICON icon);
} // namespace ql
