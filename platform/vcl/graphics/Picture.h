#pragma once
// The picture: one graphic of any registered class, and the registry of
// graphic classes by file extension and clipboard format.
#include "platform/shell/WinClipboard.h"
#include "platform/vcl/graphics/Graphic.h"

#include <memory>
#include <string>

class TPicture : public TPersistent {
public:
  TPicture() = default;
  ~TPicture() override;
  std::string ClassName() const override { return "TPicture"; }

  TGraphic *Graphic() const { return graphic_.get(); }
  // Takes a copy of the graphic (same class, Assign).
  void SetGraphic(TGraphic *graphic);
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  void Assign(TPersistent *source) override;

  // By extension; EInvalidGraphic "Unknown picture file extension (.ext)".
  void LoadFromFile(const std::string &fileName);
  void SaveToFile(const std::string &fileName);

  // ext without the dot, compared without regard to case.
  static void RegisterFileFormat(const std::string &ext, const std::string &description,
                                 const TGraphicClass &graphicClass);
  static void RegisterClipboardFormat(WORD format, const TGraphicClass &graphicClass);
  static void UnregisterGraphicClass(const TGraphicClass &graphicClass);
  // The class registered for an extension, or nullptr.
  static const TGraphicClass *FileFormat(const std::string &ext);
  static const TGraphicClass *ClipboardFormat(WORD format);

private:
  std::unique_ptr<TGraphic> graphic_;
};
