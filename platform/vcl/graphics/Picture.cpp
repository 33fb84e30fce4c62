// TPicture and the graphic-class registry.
#include "platform/vcl/graphics/Picture.h"

#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Icon.h"
#include "platform/vcl/graphics/JPEGImage.h"

#include <algorithm>
#include <vector>

namespace {

// One registry row: a lower-case extension without a dot, its description, and the class that
// loads files with that extension.
struct FormatEntry {
  std::string ext;
  std::string description;
  const TGraphicClass *graphicClass;
};
// Maps a clipboard format number to the graphic class that reads it.
struct ClipEntry {
  WORD format;
  const TGraphicClass *graphicClass;
};

// The class library registers its own graphic classes first.
std::vector<FormatEntry> &FileFormats() {
  // Built on first use with the built-in classes; registrations then change the list in place, and
  // lookups scan it in order.
  static std::vector<FormatEntry> formats = {
      {"bmp", "Bitmaps", &TBitmap::Class()},
      {"jpg", "JPEG Image File", &TJPEGImage::Class()},
      {"jpeg", "JPEG Image File", &TJPEGImage::Class()},
      {"ico", "Icons", &TIcon::Class()},
  };
  return formats;
}

std::vector<ClipEntry> &ClipFormats() {
  // RegisterClipboardFormat appends without checking, so ClipboardFormat returns the first class
  // registered for a format.
  static std::vector<ClipEntry> formats = {{2 /* CF_BITMAP */, &TBitmap::Class()}};
  return formats;
}

std::string NoDot(const std::string &ext) {
  // Strips one leading dot and lowers the case: ".JPG" and "jpg" both give "jpg".
  return LowerCase(!ext.empty() && ext[0] == '.' ? ext.substr(1) : ext);
}

} // namespace

TPicture::~TPicture() = default;

void TPicture::SetGraphic(TGraphic *graphic) {
  if (!graphic) {
    graphic_.reset();
    return;
  }
  // A graphic is accepted only if its class name matches a class registered for some file
  // extension; that class builds the copy and fills it through Assign.
  for (const FormatEntry &f : FileFormats())
    if (f.graphicClass->name == graphic->ClassName()) {
      // The copy is built before graphic_ is replaced, so a throwing Assign leaves the old graphic
      // in place.
      std::unique_ptr<TGraphic> copy(f.graphicClass->create());
      copy->Assign(graphic);
      graphic_ = std::move(copy);
      return;
    }
  throw EInvalidGraphic("Unsupported graphic class " + graphic->ClassName());
}

void TPicture::Assign(TPersistent *source) {
  if (!source) {
    graphic_.reset();
    return;
  }
  if (auto *picture = dynamic_cast<TPicture *>(source)) {
    // A source picture without a graphic passes nullptr, which empties this picture.
    SetGraphic(picture->Graphic());
    return;
  }
  if (auto *graphic = dynamic_cast<TGraphic *>(source)) {
    SetGraphic(graphic);
    return;
  }
  TPersistent::Assign(source);
}

void TPicture::LoadFromFile(const std::string &fileName) {
  // The class is chosen from the extension alone, not from the file's content.
  std::string ext = NoDot(ExtractFileExt(fileName));
  const TGraphicClass *graphicClass = FileFormat(ext);
  if (!graphicClass)
    throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", ext.c_str()));
  std::unique_ptr<TGraphic> graphic(graphicClass->create());
  graphic->LoadFromFile(fileName);
  // The graphic is replaced only after the load has succeeded.
  graphic_ = std::move(graphic);
}

void TPicture::SaveToFile(const std::string &fileName) {
  // An empty picture writes no file.
  if (graphic_)
    graphic_->SaveToFile(fileName);
}

void TPicture::RegisterFileFormat(const std::string &ext, const std::string &description,
                                  const TGraphicClass &graphicClass) {
  std::vector<FormatEntry> &formats = FileFormats();
  const std::string key = NoDot(ext);
  auto it = std::find_if(formats.begin(), formats.end(),
                         [&](const FormatEntry &f) { return f.ext == key; });
  // An extension registered again gets the new description and class in its existing row.
  if (it != formats.end())
    *it = FormatEntry{key, description, &graphicClass};
  else
    formats.push_back(FormatEntry{key, description, &graphicClass});
}

void TPicture::RegisterClipboardFormat(WORD format, const TGraphicClass &graphicClass) {
  ClipFormats().push_back(ClipEntry{format, &graphicClass});
}

void TPicture::UnregisterGraphicClass(const TGraphicClass &graphicClass) {
  auto &files = FileFormats();
  // Rows are matched by the class's address, so every extension and clipboard format of that class
  // is dropped.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const FormatEntry &f) { return f.graphicClass == &graphicClass; }),
              files.end());
  auto &clips = ClipFormats();
  clips.erase(std::remove_if(clips.begin(), clips.end(),
                             [&](const ClipEntry &f) { return f.graphicClass == &graphicClass; }),
              clips.end());
}

const TGraphicClass *TPicture::FileFormat(const std::string &ext) {
  const std::string key = NoDot(ext);
  // The first matching row wins; since RegisterFileFormat keeps extensions unique, there is at
  // most one.
  for (const FormatEntry &f : FileFormats())
    if (f.ext == key)
      return f.graphicClass;
  return nullptr;
}

const TGraphicClass *TPicture::ClipboardFormat(WORD format) {
  for (const ClipEntry &f : ClipFormats())
    if (f.format == format)
      return f.graphicClass;
  return nullptr;
}
